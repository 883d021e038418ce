// Whole documents: one small folder byte for byte, and the numbering of the folders that test
// its edges (one file, none, no assembly, two assemblies, a name without extension, a second run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "BuildSettings.h"
#include "TestSupport.h"

namespace {

using talvxml::test::Convert;
using talvxml::test::SchemaErrors;
using talvxml::test::TempDir;
using talvxml::test::VerifyErrors;
using talvxml::test::XmlDocument;
using Strings = std::vector<std::string>;

// The times are Unix seconds: 1718000000 becomes 2024-06-10T06:13:20.0Z and 1718600000, seven days
// less 80 minutes later, becomes 2024-06-17T04:53:20.0Z.
const char* const kMetadata =
    "\"Name\";\"Pump\"\n"
    "\"UniqueID\";\"vq://P1\"\n"
    "\"Description\";\"Small pump\"\n"
    "\"CreatedTimestamp\";\"1718000000\"\n"
    "\"ModifiedTimestamp\";\"1718600000\"\n";

TEST(WholeDocument, SmallFolderGivesTheExactDocument) {
    // The key in the expected text is a fixed hash over this constant, so a build with another
    // constant skips the test instead of failing it.
    if (std::strcmp(talvxml::settings::kIntegrityConstant, "TALVXMLKEY") != 0) {
        GTEST_SKIP() << "the expected key was made with the default constant";
    }
    TempDir in, out;
    // Neither this file nor pump.csv may take a number or appear in the document; one extra entry
    // would shift the ids that follow.
    in.Write("notes.txt", "not part of the component");
    in.Write("pump.csv", kMetadata);
    in.Write("pump.product", "assembly");
    in.Write("shaft.shape3d", "part");
    const auto run = Convert(in.path(), out.path());

    // The key: printf '%s' "2024-06-10T06:13:20.0Z" "Vostrel" "TALVXMLKEY" "vq://P1" | sha256sum
    const std::string ns = talvxml::settings::kNamespace;
    // These lines are the same in the assembly, the part and its Rep3DAggr, because the one
    // metadata file describes them all. Name is not among them: "Pump" goes to the assembly only,
    // and the part is named "shaft" after its file.
    const std::string shared =
        "      <Description>Small pump</Description>\n"
        "      <Maturity>RELEASED</Maturity>\n"
        "      <Lifecycle>RUNO_SMB_Definition</Lifecycle>\n"
        "      <TimeCreated>2024-06-10T06:13:20.0Z</TimeCreated>\n"
        "      <TimeModified>2024-06-17T04:53:20.0Z</TimeModified>\n"
        "      <SecurityLevel>0</SecurityLevel>\n";
    // One counter numbers the Products first and the Files after them: 0 and 1 for the two
    // Products, 2 and 3 for their Files. The Rep3DAggr takes no number of its own but adds
    // "_Rep3D" to its Product's id. The assembly refers to its File directly and has the plain
    // external ID Vostr_P1; the part has the suffix _1 and refers to its File through the
    // Rep3DAggr.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TALVXML schemaVersion=\"2\" xmlns=\"" +
        ns +
        "\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"" +
        ns +
        " TALVXML.xsd\">\n"
        "  <InfoHeader>\n"
        "    <Info name=\"TimeCreated\" value=\"2024-06-10T06:13:20.0Z\"/>\n"
        "    <Info name=\"ProviderName\" value=\"Vostrel\"/>\n"
        "    <Info name=\"SourceObjectRef\" value=\"ID_0\"/>\n"
        "    <Info name=\"IntegrityKey\" "
        "value=\"204b5c60f9da522eafa3333a017da5581e6cfc77aeaf95389d4a00e81b054fc3\"/>\n"
        "  </InfoHeader>\n"
        "  <ProductStructure rootRefs=\"ID_0\">\n"
        "    <Product id=\"ID_0\">\n"
        "      <ID>Vostr_P1</ID>\n"
        "      <UniqueID External=\"Vostr_P1\"/>\n"
        "      <Name>Pump</Name>\n" +
        shared +
        "      <FileRef>ID_File_2</FileRef>\n"
        "    </Product>\n"
        "    <Product id=\"ID_1\">\n"
        "      <ID>Vostr_P1_1</ID>\n"
        "      <UniqueID External=\"Vostr_P1_1\"/>\n"
        "      <Name>shaft</Name>\n" +
        shared +
        "    </Product>\n"
        "    <Rep3DAggr id=\"ID_1_Rep3D\">\n"
        "      <ID>Vostr_P1_1_Rep3D</ID>\n"
        "      <UniqueID External=\"Vostr_P1_1_Rep3D\"/>\n"
        "      <Name>shaft</Name>\n" +
        shared +
        "      <Owned>ID_1</Owned>\n"
        "      <FileRef>ID_File_3</FileRef>\n"
        "    </Rep3DAggr>\n"
        "  </ProductStructure>\n"
        "  <File id=\"ID_File_2\">\n"
        "    <Name>pump.product</Name>\n"
        "    <Location>pump.product</Location>\n"
        "    <Format>product</Format>\n"
        "  </File>\n"
        "  <File id=\"ID_File_3\">\n"
        "    <Name>shaft.shape3d</Name>\n"
        "    <Location>shaft.shape3d</Location>\n"
        "    <Format>shape3d</Format>\n"
        "  </File>\n"
        "</TALVXML>\n";
    EXPECT_EQ(run.document, expected);
    EXPECT_EQ(SchemaErrors(run.document), "");
    EXPECT_EQ(VerifyErrors(run.document), "");
    // Checked a second time with the input folder given, so the document is also held against the
    // files it was made from.
    EXPECT_EQ(VerifyErrors(run.document, in.str()), "");
}

// A folder, what its document numbers, and whether the schema accepts it.
struct EdgeCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    std::vector<const char*> files; // besides the metadata file k7.csv (vq://K7)
    // Above 1 it shows that the counter lives in the builder and is not reset between conversions.
    int runs;                       // conversions on one builder; the last one is checked
    const char* rootRefs;
    Strings productIds;
    Strings externalIds; // the Products' ID texts
    // Includes references that name no File, so it can be longer than fileIds.
    Strings fileRefs;    // in document order
    Strings fileIds;
    // The next free number. Each listed file uses two, one for its Product and one for its file
    // reference, in every run: three files give 6 after one run and 12 after two.
    int counterAfter;
    const char* schemaError; // "" when the document is valid, else a part of the one error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EdgeCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeDocumentEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(WholeDocumentEdges, NumberEveryElementAndReference) {
    const EdgeCase& c = GetParam();
    TempDir in, out;
    in.Write("k7.csv", "\"UniqueID\";\"vq://K7\"\n\"CreatedTimestamp\";\"86400\"\n");
    for (const char* file : c.files) in.Write(file, "content");
    // Made once, outside the loop, so its counter carries over from run to run.
    TALVXMLBuilder builder;
    talvxml::test::Conversion run;
    // Each run writes to the same output folder and overwrites `run`, so the checks below see the
    // last document only.
    for (int i = 0; i < c.runs; ++i) run = Convert(builder, in.path(), out.path());
    const XmlDocument doc(run.document);
    // Stops here if the text does not parse, since the queries below need a parsed document.
    ASSERT_TRUE(doc.ok()) << doc.error();

    EXPECT_EQ(doc.Eval("string(/t:TALVXML/t:ProductStructure/@rootRefs)"), c.rootRefs);
    // The header must name the same root as the structure, even when that root does not exist, as
    // in EmptyFolder.
    EXPECT_EQ(doc.Eval("string(//t:Info[@name='SourceObjectRef']/@value)"), c.rootRefs);
    EXPECT_EQ(doc.Values("//t:Product/@id"), c.productIds);
    EXPECT_EQ(doc.Values("//t:Product/t:ID"), c.externalIds);
    // Takes the references of Products and of Rep3DAggrs together, in the order they stand in the
    // document.
    EXPECT_EQ(doc.Values("//t:FileRef"), c.fileRefs);
    EXPECT_EQ(doc.Values("/t:TALVXML/t:File/@id"), c.fileIds);
    // Catches a number that was used up without showing in the document.
    EXPECT_EQ(TALVXMLBuilderTestAccess::idCounter(builder), c.counterAfter);
    // Each Rep3DAggr belongs to the Product just before it.
    EXPECT_EQ(doc.Eval("count(//t:Rep3DAggr[t:Owned != preceding-sibling::t:Product[1]/@id])"),
              "0");

    const std::string schemaErrors = SchemaErrors(run.document);
    // Invalid documents are checked against the schema only; VerifyErrors is expected to be empty
    // just for the valid ones.
    if (*c.schemaError == '\0') {
        EXPECT_EQ(schemaErrors, "");
        EXPECT_EQ(VerifyErrors(run.document), "");
        EXPECT_EQ(VerifyErrors(run.document, in.str()), "");
    } else {
        EXPECT_NE(schemaErrors.find(c.schemaError), std::string::npos) << schemaErrors;
        // One line break means one error, so the dangling reference must be the only thing the
        // schema rejects.
        EXPECT_EQ(std::count(schemaErrors.begin(), schemaErrors.end(), '\n'), 1) << schemaErrors;
    }
}

// In SecondRun the first run uses 0 to 5. The second gives its Products 6, 7 and 8 and its Files
// 9, 10 and 11, which leaves the counter at 12; cover.product is second in the list, so the root
// is ID_7. With several files and no assembly, the root is the first Product of that run, ID_4 in
// SecondRunWithoutAssembly, and it keeps its number suffix. A file that is alone in its folder
// gets the plain Vostr_K7, be it a part or an assembly.
INSTANTIATE_TEST_SUITE_P(
    Folders, WholeDocumentEdges,
    testing::Values(
        EdgeCase{"SinglePart",
                 {"shaft.shape3d"},
                 1,
                 "ID_0",
                 {"ID_0"},
                 {"Vostr_K7"},
                 {"ID_File_1"},
                 {"ID_File_1"},
                 2,
                 ""},
        EdgeCase{"AssemblyOnly",
                 {"pump.product"},
                 1,
                 "ID_0",
                 {"ID_0"},
                 {"Vostr_K7"},
                 {"ID_File_1"},
                 {"ID_File_1"},
                 2,
                 ""},
        // No product to name: rootRefs dangles, which the schema rejects.
        EdgeCase{"EmptyFolder",
                 {},
                 1,
                 "ID_0",
                 {},
                 {},
                 {},
                 {},
                 0,
                 "rootRefs 'ID_0' is the id of no Product"},
        EdgeCase{"NoAssembly",
                 {"housing.shape3d", "shaft.shape3d"},
                 1,
                 "ID_0",
                 {"ID_0", "ID_1"},
                 {"Vostr_K7_0", "Vostr_K7_1"},
                 {"ID_File_2", "ID_File_3"},
                 {"ID_File_2", "ID_File_3"},
                 4,
                 ""},
        // The last assembly in list order is the root; the earlier one is written as a part.
        EdgeCase{"TwoAssemblies",
                 {"a.product", "b.product", "c.shape3d"},
                 1,
                 "ID_1",
                 {"ID_0", "ID_1", "ID_2"},
                 {"Vostr_K7_0", "Vostr_K7", "Vostr_K7_2"},
                 {"ID_File_3", "ID_File_4", "ID_File_5"},
                 {"ID_File_3", "ID_File_4", "ID_File_5"},
                 6,
                 ""},
        // No File for the name without extension; its FileRef dangles, the others resolve.
        EdgeCase{"NameWithoutExtension",
                 {"a.shape3d", "b", "pump.product"},
                 1,
                 "ID_2",
                 {"ID_0", "ID_1", "ID_2"},
                 {"Vostr_K7_0", "Vostr_K7_1", "Vostr_K7"},
                 {"ID_File_3", "ID_File_4", "ID_File_5"},
                 {"ID_File_3", "ID_File_5"},
                 6,
                 "FileRef 'ID_File_4' is the id of no File"},
        // A second run goes on numbering, and rootRefs still names the assembly's Product.
        EdgeCase{"SecondRun",
                 {"bolt.shape3d", "cover.product", "disc.shape3d"},
                 2,
                 "ID_7",
                 {"ID_6", "ID_7", "ID_8"},
                 {"Vostr_K7_6", "Vostr_K7", "Vostr_K7_8"},
                 {"ID_File_9", "ID_File_10", "ID_File_11"},
                 {"ID_File_9", "ID_File_10", "ID_File_11"},
                 12,
                 ""},
        EdgeCase{"SecondRunWithoutAssembly",
                 {"bolt.shape3d", "disc.shape3d"},
                 2,
                 "ID_4",
                 {"ID_4", "ID_5"},
                 {"Vostr_K7_4", "Vostr_K7_5"},
                 {"ID_File_6", "ID_File_7"},
                 {"ID_File_6", "ID_File_7"},
                 8,
                 ""}),
    [](const testing::TestParamInfo<EdgeCase>& param) { return std::string(param.param.name); });

} // namespace
