// handlePart: a part's Product and, beside it, its Rep3DAggr.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

namespace {

using talvxml::test::SampleMetadata;
using talvxml::test::WrittenElements;
using talvxml::test::XmlDocument;

// handlePart for each name in `partNames`, in order, inside ProductStructure.
WrittenElements WriteParts(ExportMetadata metadata, int counter, int fileCount,
                           std::initializer_list<const char*> partNames) {
    // One builder serves all the names, so its counter runs on from part to part, while
    // `fileCount` stays the same for the whole call. `metadata` is this function's own copy, so
    // the caller's value stays as it was.
    return talvxml::test::WriteInside("ProductStructure", counter,
                                      [&](TALVXMLBuilder& builder, OXEIXMLPPWriter_var& writer) {
                                          for (const char* name : partNames) {
                                              OXEUnicodeString partName(name);
                                              TALVXMLBuilderTestAccess::handlePart(
                                                  builder, metadata, partName, writer, fileCount);
                                          }
                                      });
}

TEST(PartElement, WritesTheProductThenItsRepresentation) {
    // The texts that Product and Rep3DAggr have in common. Only the identifiers differ between the
    // two, and the Rep3DAggr adds Owned and FileRef at its end.
    const std::string shared =
        "    <Name>shaft</Name>\n"
        "    <Description>Pump, 40 mm</Description>\n"
        "    <Maturity>RELEASED</Maturity>\n"
        "    <Lifecycle>RUNO_SMB_Definition</Lifecycle>\n"
        "    <TimeCreated>2024-06-10T06:13:20.0Z</TimeCreated>\n"
        "    <TimeModified>2024-06-17T04:53:20.0Z</TimeModified>\n"
        "    <SecurityLevel>0</SecurityLevel>\n";
    // The whole output is compared, so a change in element order, indentation or line ends fails
    // here as well, not just a wrong value.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ProductStructure>\n"
        "  <Product id=\"ID_2\">\n"
        "    <ID>Vostr_K7_2</ID>\n"
        "    <UniqueID External=\"Vostr_K7_2\"/>\n" +
        shared +
        "  </Product>\n"
        "  <Rep3DAggr id=\"ID_2_Rep3D\">\n"
        "    <ID>Vostr_K7_2_Rep3D</ID>\n"
        "    <UniqueID External=\"Vostr_K7_2_Rep3D\"/>\n" +
        shared +
        "    <Owned>ID_2</Owned>\n"
        "    <FileRef>ID_File_5</FileRef>\n"
        "  </Rep3DAggr>\n"
        "</ProductStructure>\n";
    const WrittenElements written = WriteParts(SampleMetadata("vq://K7"), 2, 3, {"shaft"});
    EXPECT_EQ(written.text, expected);
    EXPECT_EQ(written.counterAfter, 3) << "two elements, one number";
}

TEST(PartElement, NumbersAndExternalIdentifiers) {
    const struct {
        int counter;
        int fileCount;
        const char* uniqueId;
        const char* id;
        const char* externalId; // of the Product; the Rep3DAggr's adds "_Rep3D"
        // The file number is the counter plus the file count: 7 + 1 = 8, and 3 + 4 = 7. The
        // counter is the value before the part takes its number.
        const char* fileRef;
    } cases[] = {
        {0, 3, "vq://K7", "ID_0", "Vostr_K7_0", "ID_File_3"},
        {2, 3, "vq://K7", "ID_2", "Vostr_K7_2", "ID_File_5"},
        {0, 1, "vq://K7", "ID_0", "Vostr_K7", "ID_File_1"},   // the list's only entry
        {0, 2, "vq://K7", "ID_0", "Vostr_K7_0", "ID_File_2"}, // beside an assembly
        {7, 1, "vq://K7", "ID_7", "Vostr_K7", "ID_File_8"},
        {3, 4, "", "ID_3", "_3", "ID_File_7"},
        {0, 1, "", "ID_0", "", "ID_File_1"},
        {1, 2, "vq://A1vq://B2", "ID_1", "Vostr_A1Vostr_B2_1", "ID_File_3"},
        {0, 2, "K7", "ID_0", "K7_0", "ID_File_2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.counter) + "/" + std::to_string(c.fileCount) + " " +
                     c.uniqueId);
        const WrittenElements written =
            WriteParts(SampleMetadata(c.uniqueId), c.counter, c.fileCount, {"shaft"});
        const XmlDocument doc(written.text);
        ASSERT_TRUE(doc.ok()) << doc.error();
        const std::string product = "/ProductStructure/Product",
                          rep = "/ProductStructure/Rep3DAggr";
        const std::string repExternal = std::string(c.externalId) + "_Rep3D";
        EXPECT_EQ(doc.Eval("string(" + product + "/@id)"), c.id);
        EXPECT_EQ(doc.Eval("string(" + product + "/ID)"), c.externalId);
        EXPECT_EQ(doc.Eval("string(" + product + "/UniqueID/@External)"), c.externalId);
        // The file belongs to the representation alone; the Product is tied to it only through the
        // Owned element, which holds the Product's id.
        EXPECT_EQ(doc.Eval("count(" + product + "/FileRef)"), "0");
        EXPECT_EQ(doc.Eval("string(" + rep + "/@id)"), std::string(c.id) + "_Rep3D");
        EXPECT_EQ(doc.Eval("string(" + rep + "/ID)"), repExternal);
        EXPECT_EQ(doc.Eval("string(" + rep + "/UniqueID/@External)"), repExternal);
        EXPECT_EQ(doc.Eval("string(" + rep + "/Owned)"), c.id);
        EXPECT_EQ(doc.Eval("string(" + rep + "/FileRef)"), c.fileRef);
        // Position matters as well as content: Owned comes last but one and FileRef last, after
        // all the shared elements.
        EXPECT_EQ(doc.Eval("local-name(" + rep + "/*[last()-1])"), "Owned");
        EXPECT_EQ(doc.Eval("local-name(" + rep + "/*[last()])"), "FileRef");
        EXPECT_EQ(doc.Eval("count(/ProductStructure/*)"), "2") << "siblings, not nested";
        EXPECT_EQ(written.counterAfter, c.counter + 1);
    }
}

TEST(PartElement, ConsecutivePartsShareTheComponentTextsButNotTheirNames) {
    const WrittenElements written =
        WriteParts(SampleMetadata("vq://K7"), 0, 3, {"shaft", " a < b & c "});
    const XmlDocument doc(written.text);
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc.Values("/ProductStructure/Product/@id"),
              (std::vector<std::string>{"ID_0", "ID_1"}));
    // The values come in document order, so each name appears twice, once for the Product and once
    // for its Rep3DAggr. The blanks around the second name must survive, and its "<" and "&" must
    // come back from the parser unchanged.
    EXPECT_EQ(doc.Values("/ProductStructure/*/Name"),
              (std::vector<std::string>{"shaft", "shaft", " a < b & c ", " a < b & c "}));
    for (const char* name : {"Description", "TimeCreated", "TimeModified"}) {
        // Counting first is needed: the comparison below finds no differing element even when
        // there are none at all. Two parts with two elements each give 4.
        EXPECT_EQ(doc.Eval(std::string("count(/ProductStructure/*/") + name + ")"), "4");
        // Counts the elements whose text differs from the first Product's, so 0 means that all
        // four agree.
        EXPECT_EQ(doc.Eval(std::string("count(/ProductStructure/*/") + name +
                           "[. != /ProductStructure/Product[1]/" + name + "])"),
                  "0")
            << name;
    }
    EXPECT_EQ(written.counterAfter, 2);
}

// The error must come before the counter moves. If a number were taken first, a caller that caught
// the exception and went on would leave a gap in the ids.
TEST(PartElement, AnEmptyHandleStopsTheCallWithoutTakingANumber) {
    TALVXMLBuilder builder;
    ExportMetadata metadata = SampleMetadata("vq://K7");
    OXEUnicodeString partName("shaft");
    OXEIXMLPPWriter_var empty;
    EXPECT_THROW(TALVXMLBuilderTestAccess::handlePart(builder, metadata, partName, empty, 2),
                 OXENullVarError);
    EXPECT_EQ(TALVXMLBuilderTestAccess::idCounter(builder), 0);
}

} // namespace
