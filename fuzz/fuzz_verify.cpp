// Fuzzes the document checker: the input's first byte chooses whether the example's component
// folder is given (its lowest bit), the rest is the document (the seeds are real documents, which
// the fuzzer mutates). The checker must not fail, every problem must be one bounded line of text
// and of JSON, and a document it accepts must be one that the whole schema (with its identity
// constraints, as a general XML Schema processor checks them) accepts too.
#include <talvxml/DocumentVerifier.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        // The comparison with the folder converts it into a temporary folder: in memory.
        setenv("TMPDIR", talvxml::fuzz::ScratchFolder().c_str(), 1);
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
    }
    return 0;
}
