// The identifier scheme: buildID, formatID, ComputeIDfromString, addElement, and the numbering
// of one whole run.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "ComponentFolder.h"
#include "DocumentVerifier.h"
#include "ExternalIdentifier.h"
#include "OXEIXMLPPWriter.h"
#include "TestSupport.h"

namespace {

using talvxml::test::Convert;
using talvxml::test::SchemaErrors;
using talvxml::test::TempDir;
using talvxml::test::XmlDocument;

// buildID appends to the string it is given, so the prefix decides everything but the digits. The
// rows cover both ends of int, where the minus sign follows the underscore as in ID_-3, and an
// empty prefix, which leaves the bare number.
TEST(Identifiers, BuildIdAppendsTheNumberAsPercentD) {
    const struct {
        const char* prefix;
        int number;
        const char* expected;
    } cases[] = {
        {"ID_", 0, "ID_0"},
        {"ID_", 7, "ID_7"},
        {"ID_File_", 12, "ID_File_12"},
        {"ID_", -3, "ID_-3"},
        {"ID_", INT_MAX, "ID_2147483647"},
        {"ID_", INT_MIN, "ID_-2147483648"},
        {"", 40, "40"},
    };
    TALVXMLBuilder builder;
    for (const auto& c : cases) {
        // A fresh string for each row, since buildID changes its argument in place and a reused
        // one would carry the digits of the row before.
        OXEUnicodeString id(c.prefix);
        TALVXMLBuilderTestAccess::buildID(builder, id, c.number);
        EXPECT_EQ(id.View(), c.expected) << c.prefix << " + " << c.number;
    }
}

TEST(Identifiers, FormatIdReplacesEveryVqPrefix) {
    const struct {
        const char* uniqueId;
        const char* expected;
    } cases[] = {
        {"vq://K7", "Vostr_K7"},
        {"vq://A1vq://B2", "Vostr_A1Vostr_B2"},
        {"K7", "K7"},
        {"", ""},
        {"vq:/K7", "vq:/K7"},
        {"VQ://K7", "VQ://K7"},
        {"x-vq://K7-vq://", "x-Vostr_K7-Vostr_"},
    };
    for (const auto& c : cases) {
        OXEUnicodeString id(c.uniqueId);
        TALVXMLBuilder::formatID(id);
        EXPECT_EQ(id.View(), c.expected) << c.uniqueId;
    }
}

// The readings of an external identifier, in the order tried: every "Vostr_" as "vq://" first,
// then each of them kept in turn; each gives the external identifier back.
TEST(Identifiers, AnExternalIdentifierReadsBackEveryWayItCouldHaveBeenMade) {
    const struct {
        const char* external;
        std::vector<std::string> readings;
    } cases[] = {
        {"K7", {"K7"}},
        {"Vostr_K7", {"vq://K7", "Vostr_K7"}},
        {"Vostr_aVostr_b", {"vq://avq://b", "Vostr_avq://b", "vq://aVostr_b", "Vostr_aVostr_b"}},
        {"Vostr_Vostr_", {"vq://vq://", "Vostr_vq://", "vq://Vostr_", "Vostr_Vostr_"}},
        {"vq://K7", {}},       // made by no unique identifier
        {"Vostr_vq://K7", {}}, // nor this one
        {"VostrVostr__", {"Vostrvq://_", "VostrVostr__"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> tried;
        std::string found = "unchanged";
        // The predicate refuses every reading, which drives the search through all of them and
        // records their order; a search without a fit must also leave the caller's string alone.
        const bool fitted = talvxml::FindReadBack(
            c.external,
            [&](const std::string& reading) {
                tried.push_back(reading);
                // Round trip: each reading offered must map forward to the very identifier it was
                // read from.
                EXPECT_EQ(talvxml::ExternalIdOf(reading), c.external) << reading;
                return false;
            },
            found);
        EXPECT_FALSE(fitted);
        EXPECT_EQ(found, "unchanged");
        EXPECT_EQ(tried, c.readings) << c.external;
        // The rows without readings stop here, since front() and back() need a non-empty list.
        if (!c.readings.empty()) {
            EXPECT_EQ(talvxml::PlainReadBack(c.external), c.readings.front());
            // The reading that fits is handed back.
            EXPECT_TRUE(talvxml::FindReadBack(
                c.external, [&](const std::string& r) { return r == c.readings.back(); }, found));
            // Only the last reading is accepted, so the search has to pass over all the earlier
            // ones before it hands this one back.
            EXPECT_EQ(found, c.readings.back());
        }
    }
}

// Of more "Vostr_" than kMostReadBackChoices, the first are read both ways, the rest as "vq://".
TEST(Identifiers, OnlyTheFirstExternalPrefixesAreReadBothWays) {
    std::string external;
    // Two prefixes more than the limit, so that the part beyond it is visible at the end of each
    // reading.
    for (std::size_t i = 0; i < talvxml::kMostReadBackChoices + 2; ++i) external += "Vostr_";
    EXPECT_EQ(talvxml::ExternalPrefixCount(external), talvxml::kMostReadBackChoices + 2);
    std::size_t readings = 0;
    std::string found;
    EXPECT_FALSE(talvxml::FindReadBack(
        external,
        [&](const std::string& reading) {
            ++readings;
            EXPECT_TRUE(reading.ends_with("vq://vq://")) << reading;
            return false;
        },
        found));
    // Each prefix within the limit doubles the number of readings and the two beyond it add none,
    // so the count is two to the power of the limit.
    EXPECT_EQ(readings, std::size_t{1} << talvxml::kMostReadBackChoices);
}

// An empty input is the odd case: the status is 1 and the output keeps its earlier text, whereas a
// digest replaces whatever the output held.
TEST(Identifiers, ComputeIdFromStringGivesTheUpperCaseSha256) {
    // Expected digests made with: printf '%s' "abc" | sha256sum, and printf '\xc3\xbc' | sha256sum
    // (the UTF-8 bytes of "ü"), turned to upper case.
    const struct {
        const char* input;
        const char* earlierOutput;
        long status;
        const char* expected;
    } cases[] = {
        {"abc", "", 0, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"abc", "an earlier text that is replaced", 0,
         "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"\xc3\xbc", "", 0, "607474CA475A9724D7360ABA71A56D5DF77E61350E3F724CFA1F46E857E2D85F"},
        {"", "kept", 1, "kept"},
    };
    TALVXMLBuilder builder;
    for (const auto& c : cases) {
        OXEUnicodeString input(c.input);
        // The output starts with the row's earlier text, which tells replacing from appending on
        // success and shows that nothing is written for an empty input.
        OXEUnicodeString output(c.earlierOutput);
        EXPECT_EQ(TALVXMLBuilderTestAccess::ComputeIDfromString(builder, input, output), c.status)
            << c.input;
        EXPECT_EQ(output.View(), c.expected) << c.input;
        EXPECT_EQ(input.View(), c.input) << "the caller's string is never touched";
    }
}

// Records the writer calls, to see exactly what addElement hands over.
class RecordingWriter : public OXEIXMLPPWriter {
public:
    explicit RecordingWriter(std::vector<std::string>& calls) : calls_(calls) {}
    long StartElement(const OXEUnicodeString& name, const OXEUnicodeString& r1,
                      const OXEUnicodeString& r2) override {
        calls_.push_back("Start " + std::string(name.View()) + "|" + std::string(r1.View()) + "|" +
                         std::string(r2.View()));
        return 0;
    }
    // The last two arguments are left out of the record, unlike those of StartElement.
    long AddAttribute(const OXEUnicodeString& name, const OXEUnicodeString& value,
                      const OXEUnicodeString&, const OXEUnicodeString&) override {
        calls_.push_back("Attribute " + std::string(name.View()) + "=" + std::string(value.View()));
        return 0;
    }
    long WriteText(const OXEUnicodeString& text) override {
        calls_.push_back("Text " + std::string(text.View()));
        return 0;
    }
    long EndElement() override {
        calls_.push_back("End");
        // The one call whose status can differ from 0, so a non-zero result of addElement can only
        // have come from here.
        return endStatus;
    }
    long endStatus = 0;

private:
    // Held by reference because the writer is moved into a handle, while the test reads the calls
    // from its own vector; that vector must outlive the writer.
    std::vector<std::string>& calls_;
};

TEST(Identifiers, AddElementMakesThreeWriterCallsAndReturnsTheEndStatus) {
    const struct {
        const char* name;
        const char* text;
        long endStatus;
    } cases[] = {
        {"Name", "shaft", 0},
        {"Description", "", 0},    // an empty text is still written
        {"Format", " a < b ", -3}, // untrimmed, unescaped; the status is EndElement's
    };
    TALVXMLBuilder builder;
    for (const auto& c : cases) {
        std::vector<std::string> calls;
        auto recorder = std::make_unique<RecordingWriter>(calls);
        // Set before the move below, after which the recorder pointer is empty.
        recorder->endStatus = c.endStatus;
        OXEIXMLPPWriter_var writer(std::move(recorder));
        EXPECT_EQ(builder.addElement(c.name, c.text, writer), c.endStatus);
        // Nothing stands between or after the two bars because addElement must pass both further
        // arguments of StartElement empty: the first row gives "Start Name||", "Text shaft",
        // "End".
        const std::vector<std::string> expected = {std::string("Start ") + c.name + "||",
                                                   std::string("Text ") + c.text, "End"};
        EXPECT_EQ(calls, expected) << c.name;
    }
}

TEST(Identifiers, AddElementOnAnEmptyHandleRaisesTheNullHandleError) {
    TALVXMLBuilder builder;
    OXEIXMLPPWriter_var empty;
    EXPECT_THROW(builder.addElement("Name", "shaft", empty), OXENullVarError);
}

// The folder of the worked example: in list order a part, the assembly and a second part, and
// the unique identifier vq://K7.
void WriteWorkedExample(const TempDir& in) {
    // The assembly is added first here, yet the expected rows put it second, between bolt and
    // disc: numbers follow the list order, not the order of these calls.
    talvxml::test::ComponentFolder()
        .Assembly("cover.product", "assembly")
        .Parts({"bolt.shape3d", "disc.shape3d"}, "part")
        .Metadata(talvxml::test::MetadataText({{"UniqueID", "vq://K7"}, {"Name", "Cover"}}),
                  "k7.csv")
        .MakeIn(in.path());
}

// One counter runs through both passes: the three structure entries take 0 to 2, the files 3 to 5.
// A reference to a file is therefore the entry's own number plus three, as with part 3, where c is
// 2 and the file is ID_File_5. A Rep3DAggr shares the number of its Product, and the assembly's
// external identifier carries no number.
TEST(Identifiers, WorkedExampleNumbersEveryElementAndReference) {
    // One row per element in document order: the call that writes it, the counter value c it
    // reads, its identifier, and the external identifier and references it carries ("" none).
    const struct {
        const char* call;
        int c;
        const char* element;
        const char* id;
        const char* externalId;
        const char* owned;
        const char* fileRef;
    } rows[] = {
        {"handlePart 1", 0, "Product", "ID_0", "Vostr_K7_0", "", ""},
        {"handlePart 1", 0, "Rep3DAggr", "ID_0_Rep3D", "Vostr_K7_0_Rep3D", "ID_0", "ID_File_3"},
        {"handleProduct 2", 1, "Product", "ID_1", "Vostr_K7", "", "ID_File_4"},
        {"handlePart 3", 2, "Product", "ID_2", "Vostr_K7_2", "", ""},
        {"handlePart 3", 2, "Rep3DAggr", "ID_2_Rep3D", "Vostr_K7_2_Rep3D", "ID_2", "ID_File_5"},
        {"handleFile 1", 3, "File", "ID_File_3", "", "", ""},
        {"handleFile 2", 4, "File", "ID_File_4", "", "", ""},
        {"handleFile 3", 5, "File", "ID_File_5", "", "", ""},
    };
    TempDir in, out;
    WriteWorkedExample(in);
    // The test makes the builder itself so that it can read the counter after the run.
    TALVXMLBuilder builder;
    const auto run = Convert(builder, in.path(), out.path());
    const XmlDocument doc(run.document);
    ASSERT_TRUE(doc.ok()) << doc.error();

    // The parentheses matter: they join both node sets in document order, so an index appended
    // below picks from the whole list and not among the children of each parent. They also serve
    // as the argument list of count.
    const std::string elements = "(/t:TALVXML/t:ProductStructure/* | /t:TALVXML/t:File)";
    ASSERT_EQ(doc.Eval("count" + elements), std::to_string(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        // XPath positions start at 1, the rows at 0.
        const std::string e = elements + "[" + std::to_string(i + 1) + "]";
        SCOPED_TRACE(std::string(row.call) + " " + row.element);
        EXPECT_EQ(doc.Eval("local-name(" + e + ")"), row.element);
        EXPECT_EQ(doc.Eval("string(" + e + "/@id)"), row.id);
        const std::string number = std::to_string(row.c);
        EXPECT_NE(std::string(row.id).find("_" + number), std::string::npos)
            << "the identifier carries c";
        // XPath's string() of a missing node is empty, so an empty column accepts an absent
        // element as well as an empty one.
        EXPECT_EQ(doc.Eval("string(" + e + "/t:ID)"), row.externalId);
        EXPECT_EQ(doc.Eval("string(" + e + "/t:UniqueID/@External)"), row.externalId);
        EXPECT_EQ(doc.Eval("string(" + e + "/t:Owned)"), row.owned);
        EXPECT_EQ(doc.Eval("string(" + e + "/t:FileRef)"), row.fileRef);
        // Counting tells an absent FileRef from an empty one, which the comparison above cannot
        // do, and rules out a second one.
        EXPECT_EQ(doc.Eval("count(" + e + "/t:FileRef)"), *row.fileRef != '\0' ? "1" : "0");
    }
    // The root is the assembly, although it is neither the first entry nor number 0.
    EXPECT_EQ(doc.Eval("string(/t:TALVXML/t:ProductStructure/@rootRefs)"), "ID_1");
    EXPECT_EQ(doc.Eval("string(//t:Info[@name='SourceObjectRef']/@value)"), "ID_1");
    // The counter holds the next free number: 0 to 5 were taken.
    EXPECT_EQ(TALVXMLBuilderTestAccess::idCounter(builder), 6);
    EXPECT_EQ(SchemaErrors(run.document), "");
    const auto report = talvxml::DocumentVerifier().Verify(run.document);
    // The streamed message is evaluated only when the check fails, so front() is not reached for a
    // report that is ok.
    EXPECT_TRUE(report.ok()) << report.problems.front().ToString();
}

} // namespace
