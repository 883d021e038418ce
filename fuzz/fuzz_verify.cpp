// Fuzzes the document checker: the input's first byte chooses whether the example's component
// folder is given (its lowest bit), the rest is the document (the seeds are real documents, which
// the fuzzer mutates). The checker must not fail, every problem must be one bounded line of text
// and of JSON, a document it accepts must be one that the whole schema (with its identity
// constraints, as a general XML Schema processor checks them) accepts too, and one it accepts
// with the folder must be byte for byte the folder's conversion, its numbers shifted alike. The
// two ways of checking must agree: the recognizer of the written form accepts exactly what the
// full check (the XML parser, the schema and every rule one by one) accepts.
#include <talvxml/Conversion.h>
#include <talvxml/DocumentVerifier.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "FormatNames.h"
#include "FuzzAccess.h"

namespace {

using talvxml::fuzz::Require;

bool IsOneLine(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

// The example folder's document, as a fresh builder converts it.
const std::string& ExampleDocument() {
    static const std::string document = [] {
        const std::string out = (talvxml::fuzz::ScratchFolder() / "example").string();
        std::filesystem::create_directories(out);
        const talvxml::ConversionResult result = talvxml::ConvertFolder(TALVXML_EXAMPLE_DIR, out);
        Require(result.ok(), "the example folder does not convert");
        std::ifstream in(result.documentPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return document;
}

// `document` with every number after "ID_File_", "ID_" and the example's part prefix moved by
// `shift`, as a builder's later run numbers it.
std::string Shifted(const std::string& document, long long shift) {
    std::string out;
    for (std::size_t at = 0; at < document.size();) {
        std::size_t skip = 0;
        for (const std::string_view prefix : {"ID_File_", "ID_", "Vostr_CP40-2291_"}) {
            if (document.compare(at, prefix.size(), prefix) == 0) {
                skip = prefix.size();
                break;
            }
        }
        std::size_t end = at + skip;
        while (skip > 0 && end < document.size() && document[end] >= '0' && document[end] <= '9') {
            ++end;
        }
        if (skip == 0 || end == at + skip) {
            out += document.substr(at, skip == 0 ? 1 : skip);
            at += skip == 0 ? 1 : skip;
            continue;
        }
        out += document.substr(at, skip) +
               std::to_string(std::stoll(document.substr(at + skip, end - at - skip)) + shift);
        at = end;
    }
    return out;
}

// Whether `document` is the example's document with its numbers shifted alike: from the first
// Product's number on.
bool IsTheExamplesConversion(std::string_view document) {
    constexpr std::string_view kFirst = "<Product id=\"ID_";
    const std::size_t at = document.find(kFirst);
    if (at == std::string_view::npos) return false;
    long long first = 0;
    for (std::size_t i = at + kFirst.size(); i < document.size() && document[i] >= '0' &&
                                             document[i] <= '9' && first < 1'000'000'000'000;
         ++i) {
        first = first * 10 + (document[i] - '0');
    }
    return Shifted(ExampleDocument(), first) == document;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        // The comparison with the folder converts it into a temporary folder: in memory.
        talvxml::fuzz::UseAsTemporaryFolder(talvxml::fuzz::ScratchFolder());
        return true;
    }();
    (void)once;
    if (size == 0) return 0;
    const bool withFolder = (data[0] & 1) != 0;
    const std::string_view document(reinterpret_cast<const char*>(data + 1), size - 1);

    talvxml::DocumentVerifier verifier;
    if (withFolder) verifier.SetInputFolder(TALVXML_EXAMPLE_DIR);
    verifier.SetProblemLimit(50);
    const talvxml::VerifyReport report = verifier.Verify(document);
    verifier.SetThorough(true);
    const talvxml::VerifyReport full = verifier.Verify(document);
    Require(report.ok() == full.ok(),
            "the recognizer of the written form and the full check disagree");
    Require(report.keyCheck == full.keyCheck, "the two checks say otherwise how the key fits");

    Require(report.problems.size() <= 50, "more problems listed than the limit");
    for (const talvxml::VerifyProblem& problem : report.problems) {
        Require(IsOneLine(problem.message) && IsOneLine(problem.path), "a problem of two lines");
        Require(problem.message.size() <= 2100, "a problem message longer than its limit");
        Require(IsOneLine(problem.ToJson(talvxml::format::kDocumentName)),
                "a JSON problem of two lines");
    }
    if (report.ok()) {
        Require(talvxml::DocumentVerifier::SchemaProblems(document).empty(),
                "a document accepted that the whole schema rejects");
        if (withFolder) {
            Require(IsTheExamplesConversion(document),
                    "a document accepted with the folder that is not the folder's conversion");
        }
    }
    return 0;
}
