// handleFile: the File element of one structure file, and names without an extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using talvxml::test::WrittenElements;
using talvxml::test::XmlDocument;

// handleFile for each name, in order, inside the root element.
WrittenElements WriteFiles(int counter, const std::vector<std::string>& names) {
    // All names go through one builder and one writer, so each entry goes on from the number the
    // entry before it left behind. The first entry takes `counter` itself: WriteFiles(3, ...) with
    // three names hands out 3, 4 and 5.
    return talvxml::test::WriteInside(
        "TALVXML", counter, [&](TALVXMLBuilder& builder, OXEIXMLPPWriter_var& writer) {
            OXEUnicodeString uniqueId("vq://K7");
            for (const std::string& name : names) {
                OXEUnicodeString entry(name);
                TALVXMLBuilderTestAccess::handleFile(builder, uniqueId, writer, entry);
            }
        });
}

// The whole text is compared, so the declaration, the indentation and the order Name, Location,
// Format are all part of what is checked here; the tests below look at single values by XPath
// instead.
TEST(FileElement, WritesNameLocationAndTheTextAfterTheDot) {
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TALVXML>\n"
        "  <File id=\"ID_File_4\">\n"
        "    <Name>shaft.shape3d</Name>\n"
        "    <Location>shaft.shape3d</Location>\n"
        "    <Format>shape3d</Format>\n"
        "  </File>\n"
        "</TALVXML>\n";
    const WrittenElements written = WriteFiles(4, {"shaft.shape3d"});
    EXPECT_EQ(written.text, expected);
    EXPECT_TRUE(written.trace.empty());
    EXPECT_EQ(written.counterAfter, 5);
}

// In "shaft.v2.shape3d" the dots stand at positions 5 and 8 from zero, and the later one decides,
// giving "shape3d". In ".shape3d" the only dot stands at position 0, so the name counts as having
// no extension.
TEST(FileElement, FormatIsWhatFollowsTheLastDotAfterTheFirstCharacter) {
    const struct {
        const char* name;
        const char* format; // nullptr: no extension, no File element
    } cases[] = {
        {"pump.product", "product"},
        {"Pump.PRODUCT", "PRODUCT"},     // letter case kept
        {"end.", ""},                    // a name that ends with its dot
        {"shaft.v2.shape3d", "shape3d"}, // the last dot
        {"\xc3\xa4x.\xc3\x9f"
         "d",
         "\xc3\x9f"
         "d"}, // counted in characters: "äx.ßd" gives "ßd"
        {"x.y", "y"},
        {"noextension", nullptr},
        {".shape3d", nullptr}, // a dot in the first character does not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WrittenElements written = WriteFiles(3, {c.name});
        const XmlDocument doc(written.text);
        ASSERT_TRUE(doc.ok()) << doc.error();
        // Checked before the branch below, because the number is used up whether or not a File
        // element is written.
        EXPECT_EQ(written.counterAfter, 4) << "every entry takes one number";
        if (c.format == nullptr) {
            EXPECT_EQ(doc.Eval("count(//File)"), "0");
            EXPECT_EQ(written.trace,
                      std::vector<std::string>{std::string("ERROR no extension found in file ") +
                                               c.name});
            continue;
        }
        EXPECT_TRUE(written.trace.empty());
        EXPECT_EQ(doc.Eval("string(//File/@id)"), "ID_File_3");
        EXPECT_EQ(doc.Eval("string(//File/Name)"), c.name);
        EXPECT_EQ(doc.Eval("string(//File/Location)"), c.name);
        EXPECT_EQ(doc.Eval("string(//File/Format)"), c.format);
        // This also settles "end.": XPath gives "" for a missing Format just as for an empty one,
        // so only the count of three children shows that the empty Format was written.
        EXPECT_EQ(doc.Eval("count(//File/*)"), "3");
    }
}

// The numbers run 3, 4, 5: README uses up 4 without an element, so pump.product becomes ID_File_5
// and the counter ends at 6.
TEST(FileElement, ANameWithoutExtensionStillTakesItsNumber) {
    // The later File keeps the identifier that its entry's FileRef names.
    const WrittenElements written = WriteFiles(3, {"housing.shape3d", "README", "pump.product"});
    const XmlDocument doc(written.text);
    EXPECT_EQ(doc.Values("//File/@id"), (std::vector<std::string>{"ID_File_3", "ID_File_5"}));
    EXPECT_EQ(doc.Values("//File/Name"),
              (std::vector<std::string>{"housing.shape3d", "pump.product"}));
    EXPECT_EQ(written.trace, std::vector<std::string>{"ERROR no extension found in file README"});
    EXPECT_EQ(written.counterAfter, 6);
}

// The entry has a proper extension, so the empty writer handle is the only reason left for the
// call to fail.
TEST(FileElement, AnEmptyHandleStopsTheCallWithoutTakingANumber) {
    TALVXMLBuilder builder;
    OXEUnicodeString uniqueId("vq://K7");
    OXEUnicodeString entry("shaft.shape3d");
    OXEIXMLPPWriter_var empty;
    EXPECT_THROW(TALVXMLBuilderTestAccess::handleFile(builder, uniqueId, empty, entry),
                 OXENullVarError);
    // A counter still at 0 shows that the handle is tested before the number is taken; the other
    // order would leave a gap in the identifiers after a failed call.
    EXPECT_EQ(TALVXMLBuilderTestAccess::idCounter(builder), 0);
}

} // namespace
