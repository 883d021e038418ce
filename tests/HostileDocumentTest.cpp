// DocumentVerifier on hostile and damaged documents: each one gives its problem, or a clean
// refusal, and never more than a bounded share of memory and processor time (each case runs in
// a child process under limits that end it otherwise: on POSIX a forked child under setrlimit,
// on Windows `talvxml verify --json` in a job object).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "DocumentVerifier.h"
#include "FaultSupport.h"
#include "TagGuard.h"
#include "TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define TALVXML_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVXML_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

using talvxml::DocumentVerifier;
using talvxml::VerifyProblem;
using talvxml::VerifyReport;
using talvxml::test::TempDir;
using talvxml::verify::TagGuard;

const std::string kExample =
    talvxml::test::ReadFile(std::string(TALVXML_SOURCE_DIR) + "/docs/example/TALVXML.xml");

// The example with the first `from` replaced by `to`.
std::string Example(const std::string& from, const std::string& to) {
    std::string document = kExample;
    const std::size_t at = document.find(from);
    if (at != std::string::npos) document.replace(at, from.size(), to);
    return document;
}

// `size` bytes of `c`.
std::string Filled(std::size_t size, char c) {
    std::string text;
    text.resize(size, c);
    return text;
}

// Twice the parser's limit of 10,000,000 bytes for one text or attribute value, of `c`.
std::string PastTheTextLimit(char c) {
    return Filled(20'000'000, c);
}

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// The example with `lines` empty lines after ProductStructure's start tag.
std::string WithLines(std::size_t lines, const std::string& from, const std::string& to) {
    const std::string tag = "<ProductStructure rootRefs=\"ID_2\">\n";
    std::string document = Example(tag, tag + std::string(lines, '\n'));
    const std::size_t at = document.rfind(from);
    document.replace(at, from.size(), to);
    return document;
}

std::int64_t LineOfLast(const std::string& document, const std::string& text) {
    const std::size_t at = document.rfind(text);
    return 1 + std::count(document.begin(), document.begin() + static_cast<long>(at), '\n');
}

struct Hostile {
    const char* name;
    std::function<std::string()> make; // the document's bytes
    std::string problem;               // a part of one problem's message
    // The line of that problem, from the document (0: not checked).
    std::function<std::int64_t(const std::string&)> line;
    const char* never = nullptr; // a text that must appear in no problem
};

void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.name;
}

class HostileDocument : public testing::TestWithParam<Hostile> {};

// Ten seconds of processor time (thirty under AddressSanitizer); outside AddressSanitizer (which
// reserves address space of its own), 1 GiB of memory: a document that made the checker expand
// or hold more ends the child instead.
#ifdef TALVXML_ADDRESS_SANITIZER
constexpr std::uint64_t kProcessorSeconds = 30;
#else
constexpr std::uint64_t kProcessorSeconds = 10;
#endif
#if defined(_WIN32) || !defined(TALVXML_ADDRESS_SANITIZER)
constexpr std::uint64_t kMemoryBytes = std::uint64_t{1} << 30;
#endif

#ifdef _WIN32
// A JSON string's text from `at` (just after its opening quote) to its closing quote.
std::string JsonText(const std::string& line, std::size_t at) {
    std::string text;
    for (; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\' && at + 1 < line.size()) ++at;
        text += line[at];
    }
    return text;
}

// The problems that `talvxml verify --json` finds in the document at `path`, in a job object
// that holds it to the limits (Wine accepts them and enforces none), one "<line>\t<message>" a
// line as the POSIX child prints them.
talvxml::test::ChildResult CheckInChild(const std::string& path) {
#ifdef TALVXML_CLI_PATH
    talvxml::test::ChildResult run =
        talvxml::test::RunCliWithin({kProcessorSeconds, kMemoryBytes}, {"verify", "--json", path});
    std::string rows;
    for (std::size_t at = 0; at < run.out.size();) {
        std::size_t end = run.out.find('\n', at);
        if (end == std::string::npos) end = run.out.size();
        const std::string line = run.out.substr(at, end - at);
        at = end + 1;
        const std::size_t number = line.find("\"line\":");
        const std::size_t message = line.find(",\"message\":\"");
        if (number == std::string::npos || message == std::string::npos) {
            rows += line + "\n"; // no problem: the test says so
            continue;
        }
        const char* digits = line.c_str() + number + 7;
        rows += std::to_string(std::strtoll(digits, nullptr, 10)) + "\t" +
                JsonText(line, message + 12) + "\n";
    }
    run.out = rows;
    return run;
#else
    (void)path;
    return {};
#endif
}
#else
// The problems that DocumentVerifier finds in the document at `path`, in a forked child under
// the limits, one "<line>\t<problem>" a line.
talvxml::test::ChildResult CheckInChild(const std::string& path) {
    return talvxml::test::RunInChild([&]() -> int {
        const rlimit cpu{kProcessorSeconds, kProcessorSeconds};
        setrlimit(RLIMIT_CPU, &cpu);
#ifndef TALVXML_ADDRESS_SANITIZER
        const rlimit memory{kMemoryBytes, kMemoryBytes};
        setrlimit(RLIMIT_AS, &memory);
#endif
        const VerifyReport report = DocumentVerifier().VerifyFile(path);
        for (const VerifyProblem& p : report.problems) {
            std::printf("%lld\t%s\n", static_cast<long long>(p.line), p.ToString().c_str());
        }
        if (report.omitted > 0) std::printf("0\t%zu more\n", report.omitted);
        return report.ok() ? 0 : 1;
    });
}
#endif

TEST_P(HostileDocument, GivesItsProblemInBoundedTimeAndMemory) {
    const Hostile& h = GetParam();
#if defined(_WIN32) && !defined(TALVXML_CLI_PATH)
    GTEST_SKIP() << "on Windows the checker runs as talvxml verify, which this build has not";
#endif
    TempDir dir;
    std::string document = h.make();
    const std::string path = talvxml::test::Utf8(dir.Write("TALVXML.xml", document));
    const talvxml::test::ChildResult child = CheckInChild(path);
    ASSERT_EQ(child.signal, 0) << "the checker was ended by signal " << child.signal << "\n"
                               << child.err;
    ASSERT_EQ(child.exitCode, 1) << child.out << child.err;
    // One problem a line: every line is "<line>\t<problem>".
    std::int64_t line = -1;
    for (std::size_t at = 0; at < child.out.size();) {
        const std::size_t end = child.out.find('\n', at);
        const std::string row = child.out.substr(at, end - at);
        at = end + 1;
        ASSERT_NE(row.find('\t'), std::string::npos) << row;
        EXPECT_LT(row.size(), 2500u) << "a problem is cut to a line of bounded length";
        if (line < 0 && row.find(h.problem) != std::string::npos) {
            line = std::stoll(row.substr(0, row.find('\t')));
        }
        if (h.never != nullptr) {
            EXPECT_EQ(row.find(h.never), std::string::npos) << row;
        }
    }
    ASSERT_GE(line, 0) << "no problem with '" << h.problem << "' in\n" << child.out;
    if (h.line) {
        EXPECT_EQ(line, h.line(document));
    }
}

#if defined(_WIN32) || !defined(TALVXML_ADDRESS_SANITIZER)
// A document that needs more memory than the process may have: the allocation that fails is the
// document's one problem (or the parser's), never an exception out of the checker or a crash.
TEST(HostileDocument, MemoryRunningOutIsAProblemNotACrash) {
    // A text of 5 MB, within what a conversion writes: checking it takes more than 4 MiB.
    TempDir dir;
    const std::string path =
        dir.Write("TALVXML.xml",
                  Example("<Description>Single-stage", "<Description>" + Filled(5'000'000, 'd')))
            .string();
#ifdef _WIN32
#ifndef TALVXML_CLI_PATH
    GTEST_SKIP() << "on Windows the checker runs as talvxml verify, which this build has not";
    const talvxml::test::ChildResult child;
#else
    if (talvxml::test::UnderWine()) {
        GTEST_SKIP() << "Wine enforces no memory limit of a job object";
    }
    // The command line's own needs and a few MiB more.
    const talvxml::test::ChildResult child =
        talvxml::test::RunCliWithin({kProcessorSeconds, std::uint64_t{14} << 20}, {"verify", path});
#endif
#else
    const talvxml::test::ChildResult child = talvxml::test::RunInChild([&]() -> int {
#ifdef __GLIBC__
        // Large blocks from new mappings, as in a fresh process: the room that the tests before
        // freed in the heap does not count against the limit.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
        // What the process has mapped now, and 4 MiB more.
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) return 3;
        std::fclose(statm);
        const rlim_t bytes = pages * 4096 + (rlim_t{4} << 20);
        const rlimit memory{bytes, bytes};
        setrlimit(RLIMIT_AS, &memory);
        const VerifyReport report = DocumentVerifier().VerifyFile(path);
        for (const VerifyProblem& p : report.problems) std::printf("%s\n", p.ToString().c_str());
        return report.ok() ? 0 : 1;
    });
#endif
    EXPECT_EQ(child.signal, 0) << child.err;
    EXPECT_EQ(child.exitCode, 1) << child.out << child.err;
    EXPECT_TRUE(child.out.find("cannot be checked: no memory left") != std::string::npos ||
                child.out.find("Memory allocation failed") != std::string::npos)
        << child.out << child.err;
}
#endif

const auto kLine = [](std::int64_t n) { return [n](const std::string&) { return n; }; };

INSTANTIATE_TEST_SUITE_P(
    Documents, HostileDocument,
    testing::Values(
        Hostile{"BillionLaughs",
                [] {
                    std::string dtd = "<!DOCTYPE TALVXML [\n<!ENTITY a \"aaaaaaaaaa\">\n";
                    for (char e = 'b'; e <= 'j'; ++e) {
                        dtd += std::string("<!ENTITY ") + e + " \"" +
                               Repeat(std::string("&") + static_cast<char>(e - 1) + ";", 10) +
                               "\">\n";
                    }
                    return Example("<TALVXML ", dtd + "]>\n<TALVXML ") + "&j;";
                },
                "the document has a document type declaration", kLine(2)},
        Hostile{"ExternalEntity",
                [] {
                    return Example("<TALVXML ",
                                   "<!DOCTYPE TALVXML [<!ENTITY x SYSTEM "
                                   "\"file:///etc/passwd\">]>\n<TALVXML ") +
                           "&x;";
                },
                "the document has a document type declaration", kLine(2), "root:"},
        Hostile{"ExternalParameterEntity",
                [] {
                    return Example("<TALVXML ",
                                   "<!DOCTYPE TALVXML [<!ENTITY % p SYSTEM "
                                   "\"file:///etc/passwd\"> %p;]>\n<TALVXML ");
                },
                "the document has a document type declaration", kLine(2), "root:"},
        Hostile{"ExternalDtdOnTheNetwork",
                [] {
                    return Example("<TALVXML ",
                                   "<!DOCTYPE TALVXML SYSTEM "
                                   "\"http://192.0.2.1/TALVXML.dtd\">\n<TALVXML ");
                },
                "the document has a document type declaration", kLine(2)},
        Hostile{"EntityWithoutDeclaration",
                [] { return Example("<Name>housing</Name>", "<Name>&xxe;</Name>"); },
                "not well-formed XML: Entity 'xxe' not defined", kLine(13)},
        Hostile{
            "HugeAttribute",
            [] {
                return Example("<Product id=\"ID_0\">",
                               "<Product id=\"ID_0\" value=\"" + PastTheTextLimit('x') + "\">");
            },
            "an attribute value of more than " + std::to_string(TagGuard::kValueLimit) + " bytes",
            kLine(10)},
        Hostile{"HugeText",
                [] {
                    return Example("<Name>housing</Name>",
                                   "<Name>" + PastTheTextLimit('h') + "</Name>");
                },
                "a text of more than " + std::to_string(TagGuard::kValueLimit) + " bytes",
                kLine(13)},
        Hostile{"DeepNesting",
                [] {
                    return Example("<Product id=\"ID_0\">", Repeat("<Name>", 100'000) +
                                                                Repeat("</Name>", 100'000) +
                                                                "<Product id=\"ID_0\">");
                },
                "more than 256 levels of nesting, more than XML parsers accept by default",
                nullptr},
        // Bytes the checker holds while it compares them with the writer's: a text of many
        // references is refused past a bound, a long comment is found where it stands.
        Hostile{"ReferencesOfManyMegabytesInOneText",
                [] {
                    return Example("<Name>housing</Name>",
                                   "<Name>" + Repeat("&amp;", 4'000'000) + "</Name>");
                },
                "a text of more than " + std::to_string(TagGuard::kValueLimit) + " bytes",
                kLine(13)},
        Hostile{"ADescriptionLongerThanAnyMetadataLine",
                [] {
                    return Example("<Description>Single-stage",
                                   "<Description>" + std::string(5'000'000, 'd'));
                },
                "comes from the metadata but holds more bytes than any metadata line gives",
                kLine(14)},
        Hostile{"ACommentOfManyMegabytes",
                [] {
                    return Example("  <InfoHeader>",
                                   "  <!--" + Filled(9'000'000, 'c') + "-->\n  <InfoHeader>");
                },
                "a comment, section or processing instruction (a conversion writes none) of more "
                "than",
                kLine(3)},
        // Attributes that libxml2 would check against each other in pairs: refused before it
        // sees the tag, also behind a comment that holds quotes and ">".
        Hostile{"AHundredThousandAttributes",
                [] {
                    std::string attributes;
                    for (int i = 0; i < 100'000; ++i) {
                        attributes += " id=\"" + std::to_string(i) + "\"";
                    }
                    return Example("  <InfoHeader>",
                                   "  <!-- \" ' > -->\n  <InfoHeader" + attributes + ">");
                },
                "a tag of more than 256 attributes and namespace declarations", kLine(4)},
        Hostile{"AHundredThousandNamespaceDeclarations",
                [] {
                    std::string declarations;
                    for (int i = 0; i < 100'000; ++i) {
                        declarations += " xmlns=\"urn:" + std::to_string(i) + "\"";
                    }
                    return Example("<Product id=\"ID_0\">",
                                   "<Product id=\"ID_0\"" + declarations + ">");
                },
                "a tag of more than 256 attributes and namespace declarations", kLine(10)},
        Hostile{"VeryLongIdentifier",
                [] {
                    return Example("<Product id=\"ID_0\">",
                                   "<Product id=\"ID_" + std::string(1'000'000, '7') + "\">");
                },
                "an identifier of more than 32 bytes", kLine(10)},
        Hostile{"InvalidUtf8",
                [] { return Example("<Name>housing</Name>", "<Name>hous\xFF\xFEing</Name>"); },
                "not well-formed XML: Input is not proper UTF-8", kLine(13)},
        Hostile{"EmptyNamespaceName",
                [] { return Example("<Product id=\"ID_0\">", "<Product id=\"ID_0\" xmlns=\"\">"); },
                "not as a conversion writes it: ' xmlns=\"\">", kLine(10)},
        Hostile{"UnboundAttributePrefix",
                [] { return Example("<Product id=\"ID_0\">", "<Product id=\"ID_0\" p:x=\"1\">"); },
                "an attribute or namespace declaration named 'p:x', which is none of the "
                "format's",
                kLine(10)},
        Hostile{"AttributeTwiceThroughTwoPrefixes",
                [] {
                    return Example("<Product id=\"ID_0\">",
                                   "<Product id=\"ID_0\" xmlns:a=\"urn:x\" xmlns:b=\"urn:x\" "
                                   "a:y=\"1\" b:y=\"2\">");
                },
                "an attribute or namespace declaration named 'xmlns:a', which is none of the "
                "format's",
                kLine(10)},
        Hostile{"AnotherXmlVersion", [] { return Example("version=\"1.0\"", "version=\"1.1\""); },
                "the document does not begin with the format's XML declaration", kLine(1)},
        Hostile{"ByteOrderMark", [] { return "\xEF\xBB\xBF" + kExample; },
                "the document does not begin with the format's XML declaration", kLine(1)},
        Hostile{"Truncated", [] { return kExample.substr(0, kExample.size() / 2); },
                "not well-formed XML", nullptr},
        Hostile{"Empty", [] { return std::string(); }, "not well-formed XML: the document is empty",
                nullptr},
        Hostile{"ControlCharacterReference",
                [] { return Example("<Name>housing</Name>", "<Name>hous&#27;ing</Name>"); },
                "not well-formed XML: xmlParseCharRef: invalid xmlChar value 27", kLine(13)},
        // Line numbers past the 65,535 that libxml2 keeps in a tree node: a problem of each
        // kind (the document checks, the schema, the parser) on line 70,000 and more.
        Hostile{
            "DocumentCheckPastLine65535",
            [] { return WithLines(70'000, "<Format>product</Format>", "<Format>prod</Format>"); },
            "Format 'prod' is not the extension of 'pump.product'",
            [](const std::string& d) { return LineOfLast(d, "<Format>prod</Format>"); }},
        Hostile{"SchemaErrorPastLine65535",
                [] {
                    return WithLines(100'000, "<Maturity>RELEASED</Maturity>",
                                     "<Maturity>DRAFT</Maturity>");
                },
                "The value 'DRAFT' is not an element of the set",
                [](const std::string& d) { return LineOfLast(d, "<Maturity>DRAFT</Maturity>"); }},
        Hostile{"ParserErrorPastLine65535",
                [] { return WithLines(140'000, "</Location>", "</Maturity>"); },
                "not well-formed XML: Opening and ending tag mismatch: Location",
                [](const std::string& d) { return LineOfLast(d, "</Maturity>"); }},
        // Many problems: each is found in time that does not grow with the others, and the
        // list stops at its limit.
        Hostile{"TwentyThousandBadFiles",
                [] {
                    return Example(
                        "</TALVXML>",
                        Repeat("  <File id=\"bad\"><Name>a.b</Name><Location>a.b</Location>"
                               "<Format>b</Format></File>\n",
                               20'000) +
                            "</TALVXML>");
                },
                "more", nullptr},
        Hostile{"TwentyThousandSiblingsOfOneName",
                [] {
                    return Example(
                        "</ProductStructure>",
                        Repeat("<Product id=\"ID_0\"/>\n", 20'000) + "</ProductStructure>");
                },
                "id 'ID_0' is not unique: an earlier Product has it too", nullptr}),
    [](const testing::TestParamInfo<Hostile>& param) { return std::string(param.param.name); });

} // namespace
