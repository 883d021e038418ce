// handleProduct: the assembly's Product element.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

namespace {

using talvxml::test::SampleMetadata;
using talvxml::test::WrittenElements;
using talvxml::test::XmlDocument;

// One handleProduct call inside ProductStructure.
WrittenElements WriteProduct(ExportMetadata metadata, int counter, int fileCount) {
    // WriteInside supplies the parent element and the starting counter, then hands back the text
    // together with the counter as the call left it, so a test can check both.
    return talvxml::test::WriteInside(
        "ProductStructure", counter, [&](TALVXMLBuilder& builder, OXEIXMLPPWriter_var& writer) {
            TALVXMLBuilderTestAccess::handleProduct(builder, metadata, writer, fileCount);
        });
}

TEST(ProductElement, WritesEveryChildInOrder) {
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ProductStructure>\n"
        "  <Product id=\"ID_1\">\n"
        "    <ID>Vostr_K7</ID>\n"
        "    <UniqueID External=\"Vostr_K7\"/>\n"
        "    <Name>Centrifugal pump</Name>\n"
        "    <Description>Pump, 40 mm</Description>\n"
        "    <Maturity>RELEASED</Maturity>\n"
        "    <Lifecycle>RUNO_SMB_Definition</Lifecycle>\n"
        "    <TimeCreated>2024-06-10T06:13:20.0Z</TimeCreated>\n"
        "    <TimeModified>2024-06-17T04:53:20.0Z</TimeModified>\n"
        "    <SecurityLevel>0</SecurityLevel>\n"
        "    <FileRef>ID_File_4</FileRef>\n"
        "  </Product>\n"
        "</ProductStructure>\n";
    // Counter 1 and three files give ID_1 and ID_File_4, the sum of the two, and the counter moves
    // on to 2. Comparing the whole text also pins the order of the children, the indentation and
    // the time format.
    const WrittenElements written = WriteProduct(SampleMetadata("vq://K7"), 1, 3);
    EXPECT_EQ(written.text, expected);
    EXPECT_EQ(written.counterAfter, 2);
}

TEST(ProductElement, NumbersFromTheCounterAndFileCount) {
    const struct {
        int counter;
        int fileCount;
        const char* uniqueId;
        const char* id;
        const char* fileRef;
        const char* externalId;
    } cases[] = {
        {0, 1, "vq://A1", "ID_0", "ID_File_1", "Vostr_A1"}, // the folder's only file
        {1, 3, "vq://A1", "ID_1", "ID_File_4", "Vostr_A1"}, // second of three
        {6, 3, "vq://A1", "ID_6", "ID_File_9", "Vostr_A1"}, // a later run's numbers
        {0, 2, "vq://A1vq://B2", "ID_0", "ID_File_2", "Vostr_A1Vostr_B2"},
        {0, 2, "CP40-2291", "ID_0", "ID_File_2", "CP40-2291"}, // no suffix of any kind
        {0, 1, "", "ID_0", "ID_File_1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.counter) + "/" + std::to_string(c.fileCount) + " " +
                     c.uniqueId);
        const WrittenElements written =
            WriteProduct(SampleMetadata(c.uniqueId), c.counter, c.fileCount);
        const XmlDocument doc(written.text);
        // A document that does not parse ends the whole test here, not just this row, because the
        // queries below need a parsed one.
        ASSERT_TRUE(doc.ok()) << doc.error();
        EXPECT_EQ(doc.Eval("string(/ProductStructure/Product/@id)"), c.id);
        EXPECT_EQ(doc.Eval("string(/ProductStructure/Product/FileRef)"), c.fileRef);
        EXPECT_EQ(doc.Eval("string(/ProductStructure/Product/ID)"), c.externalId);
        EXPECT_EQ(doc.Eval("string(/ProductStructure/Product/UniqueID/@External)"), c.externalId);
        EXPECT_EQ(doc.Eval("count(/ProductStructure/Product/@*)"), "1") << "only id";
        EXPECT_EQ(doc.Eval("count(/ProductStructure/Product/UniqueID/@*)"), "1");
        EXPECT_EQ(written.counterAfter, c.counter + 1);
    }
}

// Missing metadata must give empty elements, not absent ones, so the structure of a Product does
// not depend on what the metadata held.
TEST(ProductElement, EmptyMetadataKeepsTheSameElements) {
    const XmlDocument full(WriteProduct(SampleMetadata("vq://K7"), 0, 1).text);
    const XmlDocument empty(WriteProduct(ExportMetadata{}, 0, 1).text);
    const std::string names = "/ProductStructure/Product/*";
    std::string fullNames, emptyNames;
    for (int i = 1; i <= 10; ++i) {
        // XPath positions start at 1, and the parentheses make the index apply to the whole node
        // set. A missing child yields an empty name, which shows up as a difference between the
        // two strings.
        fullNames += full.Eval("local-name((" + names + ")[" + std::to_string(i) + "])") + " ";
        emptyNames += empty.Eval("local-name((" + names + ")[" + std::to_string(i) + "])") + " ";
    }
    EXPECT_EQ(emptyNames, fullNames);
    // The loop looks at ten positions only, so this count is what catches an eleventh child.
    EXPECT_EQ(empty.Eval("count(" + names + ")"), "10");
    // string() gives "" for an absent element as well, so these checks mean something only because
    // the names were compared above.
    for (const char* name : {"ID", "Name", "Description", "TimeCreated", "TimeModified"}) {
        EXPECT_EQ(empty.Eval(std::string("string(/ProductStructure/Product/") + name + ")"), "")
            << name;
    }
}

TEST(ProductElement, AnEmptyHandleStopsTheCallWithoutTakingANumber) {
    TALVXMLBuilder builder;
    TALVXMLBuilderTestAccess::idCounter(builder) = 3;
    ExportMetadata metadata = SampleMetadata("vq://K7");
    // A default-constructed handle holds no writer.
    OXEIXMLPPWriter_var empty;
    EXPECT_THROW(TALVXMLBuilderTestAccess::handleProduct(builder, metadata, empty, 2),
                 OXENullVarError);
    // The handle is checked before the counter advances; otherwise a failed call would leave a gap
    // in the numbering.
    EXPECT_EQ(TALVXMLBuilderTestAccess::idCounter(builder), 3);
}

} // namespace
