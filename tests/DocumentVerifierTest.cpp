// DocumentVerifier: good documents pass; each kind of damage is one clear line at its place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "DocumentRules.h"
#include "DocumentVerifier.h"
#include "HexDigest.h"
#include "SchemaValidation.h"
#include "TestSupport.h"

namespace {

using talvxml::DocumentVerifier;
using talvxml::VerifyProblem;
using talvxml::VerifyReport;
using talvxml::test::Convert;
using talvxml::test::Joined;
using talvxml::test::LineOf;
using talvxml::test::ReadFile;
using talvxml::test::TempDir;

// The expected texts below rest on this folder's content. Besides pump.csv it gives four entries
// in name order: housing, impeller, pump.product and shaft. They become the Products ID_0 to ID_3
// and the Files ID_File_4 to ID_File_7. Only the three parts have a Rep3DAggr, so the shaft is
// Product[4] but Rep3DAggr[3]. Another file in the folder would move these numbers, the paths and
// the line numbers in many cases.
const std::string kPump = std::string(TALVXML_SOURCE_DIR) + "/examples/pump";

// The bundled example's document, converted once.
const std::string& PumpDocument() {
    // The lambda runs at the first call and the string lives until the process ends, so tests can
    // hold a reference to it. They must not change it through a copy of the reference: each damage
    // is made on a copy of the text. Only the document is kept, and the output folder object ends
    // with the lambda.
    static const std::string document = [] {
        TempDir out;
        return Convert(kPump, out.path()).document;
    }();
    return document;
}

// The example's files in `folder`.
void CopyExample(const TempDir& folder) {
    // The iterator does not go into subfolders, so this serves an example whose files all lie
    // directly in its folder.
    for (const auto& entry : std::filesystem::directory_iterator(kPump)) {
        // Without further options this copy throws when the target exists. A test that wants its
        // own pump.csv therefore calls CopyExample first and writes its file over the copy
        // afterwards.
        std::filesystem::copy(entry.path(), folder.path() / entry.path().filename());
    }
}

// An empty `input` means that no component folder is given. The unique identifier for the key is
// then read back from the document's own IDs instead of from the folder's metadata, so the same
// document can give different problems in the two modes.
VerifyReport Verify(const std::string& document, const std::string& input = "") {
    DocumentVerifier verifier;
    verifier.SetInputFolder(input);
    return verifier.Verify(document);
}

// Gives the problems as text, each ended by a line feed, for exact comparison or for the message
// of a failed check. A report without problems gives an empty text.
std::string Lines(const VerifyReport& report) {
    return talvxml::test::ProblemLines(report.problems);
}

TEST(DocumentVerifier, AcceptsTheExampleAndSaysHowTheKeyWasChecked) {
    // If the conversion itself failed, the test stops here, rather than reporting an empty
    // document as a fault of the verifier.
    ASSERT_FALSE(PumpDocument().empty());
    const VerifyReport readBack = Verify(PumpDocument());
    EXPECT_TRUE(readBack.ok()) << Lines(readBack);
    EXPECT_EQ(readBack.keyCheck,
              "with the unique identifier 'vq://CP40-2291' read back from the assembly's ID "
              "(\"Vostr_\" as \"vq://\")");
    const VerifyReport fromMetadata = Verify(PumpDocument(), kPump);
    EXPECT_TRUE(fromMetadata.ok()) << Lines(fromMetadata);
    EXPECT_EQ(fromMetadata.keyCheck,
              "with the unique identifier 'vq://CP40-2291' from the "
              "metadata of '" +
                  kPump + "'");
}

TEST(DocumentVerifier, WithoutAssemblyTheKeyIsReadBackFromTheFirstPart) {
    TempDir in, out;
    in.Write("m.csv", "\"UniqueID\";\"vq://Q-9_1\"\n\"CreatedTimestamp\";\"1\"\n");
    in.Write("disc.shape3d");
    in.Write("ring.shape3d");
    const VerifyReport report = Verify(Convert(in.path(), out.path()).document);
    EXPECT_TRUE(report.ok()) << Lines(report);
    EXPECT_EQ(report.keyCheck,
              "with the unique identifier 'vq://Q-9_1' read back from the "
              "first part's ID (\"Vostr_\" as \"vq://\")");
}

// A UniqueID that holds "Vostr_" itself gives external identifiers that read back in more than
// one way; without the folder the key must fit one of the readings, and with it the folder's.
TEST(DocumentVerifier, AUniqueIdHoldingTheExternalPrefixIsReadBackEveryWay) {
    const struct {
        const char* uniqueId;
        const char* keyCheck; // how the key is checked without the folder
    } cases[] = {
        {"Vostr_K7", "its 1 \"Vostr_\" each read as \"vq://\" or kept: this reading fits"},
        {"vq://Vostr_K", "its 2 \"Vostr_\" each read as \"vq://\" or kept: this reading fits"},
        {"Vostr_a_vq://b_Vostr_c",
         "its 3 \"Vostr_\" each read as \"vq://\" or kept: this reading fits"},
        {"vq://K7", "\"Vostr_\" as \"vq://\""},
    };
    for (const auto& c : cases) {
        // The assembly's ID is the external identifier itself, while a part's ID has a number
        // after it. Each unique identifier must survive both ways of reading back.
        for (const bool assembly : {true, false}) {
            SCOPED_TRACE(std::string(c.uniqueId) + (assembly ? ", assembly" : ", parts only"));
            TempDir in, out;
            in.Write("m.csv", std::string("\"UniqueID\";\"") + c.uniqueId + "\"\n");
            if (assembly) in.Write("pump.product");
            in.Write("disc.shape3d");
            in.Write("ring.shape3d");
            const std::string document = Convert(in.path(), out.path()).document;
            // The key decides between the readings here, so keyCheck must name the original unique
            // identifier, not just one that gives the same ID.
            const VerifyReport alone = Verify(document);
            EXPECT_TRUE(alone.ok()) << Lines(alone);
            EXPECT_EQ(alone.keyCheck, "with the unique identifier '" + std::string(c.uniqueId) +
                                          "' read back from the " +
                                          (assembly ? "assembly's" : "first part's") + " ID (" +
                                          c.keyCheck + ")");
            // The folder's metadata states the unique identifier outright, so no reading has to be
            // chosen and the document must pass for each case as well.
            const VerifyReport withFolder = Verify(document, in.str());
            EXPECT_TRUE(withFolder.ok()) << Lines(withFolder);
        }
    }
}

// Each "Vostr_" is read both ways only for the first 16 of them; a unique identifier that needs
// a later one kept can be checked only with the folder, and the problem says so.
TEST(DocumentVerifier, OnlyTheFirstSixteenExternalPrefixesAreReadBothWays) {
    std::string uniqueId;
    for (int i = 0; i < 17; ++i) uniqueId += "vq://";
    uniqueId += "Vostr_";
    TempDir in, out;
    in.Write("m.csv", "\"UniqueID\";\"" + uniqueId + "\"\n");
    in.Write("pump.product");
    const std::string document = Convert(in.path(), out.path()).document;
    EXPECT_NE(Lines(Verify(document))
                  .find("; nor is it the key of another reading of the ID's 18 \"Vostr_\" as "
                        "\"vq://\" or as they stand (the first 16 read both ways, the others as "
                        "\"vq://\"; give the component folder)"),
              std::string::npos)
        << Lines(Verify(document));
    // The same document passes with the folder, which shows that the refusal above comes from the
    // limit on readings and not from a wrong key.
    EXPECT_TRUE(Verify(document, in.str()).ok()) << Lines(Verify(document, in.str()));
}

// One change to the example's document and the problem it must give.
struct Damage {
    // Serves only to name the case in the output of a failed check.
    std::string what;
    // It must occur in the undamaged document, or ExpectFound stops at once. Where a text stands
    // more than once, the first place counts: "<SecurityLevel>0</SecurityLevel>" changes
    // Product[1] and leaves the others as they are. To reach a later element, the text has to
    // include something that is found only there.
    std::string from;    // the first occurrence of this text...
    std::string to;      // ...becomes this
    std::string problem; // a part of the problem's message
    std::string path;    // where the problem is reported ("" for the whole document)
    // False where the damage shows somewhere else. A changed TimeCreated of the header, for
    // example, is noticed at the IntegrityKey entry, which is Info[4]. Such a case only has its
    // line checked to be above 0, and not even that when its path is empty.
    bool atChange;       // the problem's line is the line of the change
};

// The key of the example's header as a build with another integrity constant makes it.
std::string OtherConstantsKey() {
    OXEUnicodeString key;
    // Takes the second word if this build happens to be configured with the first. Otherwise the
    // key made here would be the right one and the case would find no problem.
    const std::string constant = std::string(talvxml::settings::kIntegrityConstant) == "OTHERWORDS"
                                     ? "ANOTHERONE"
                                     : "OTHERWORDS";
    // The key is the digest of the creation time, the provider's name, the constant and the unique
    // identifier, joined in this order without separators. Apart from the constant, the values are
    // those of the example, so the constant alone makes this key differ from the document's.
    talvxml::HexDigest(
        OXEUnicodeString("2024-06-10T06:13:20.0ZVostrel" + constant + "vq://CP40-2291"), key);
    // The verifier takes lower-case digits only. A key in upper case would be refused for its
    // form, and the message about another integrity constant would not be reached.
    key.ToLower();
    return std::string(key.View());
}

// `good` with the damage `d` is refused with its problem, at its place; `input` is the folder.
void ExpectFound(const std::string& good, const Damage& d, const std::string& input) {
    SCOPED_TRACE(input.empty() ? "without the folder" : "with the folder");
    std::string document = good;
    const std::size_t at = document.find(d.from);
    // Guards the replacement below, which needs a real position. As this is a plain function, a
    // failed ASSERT leaves only ExpectFound, and the caller's loop goes on with its next damage.
    ASSERT_NE(at, std::string::npos) << d.from;
    document.replace(at, d.from.size(), d.to);
    const VerifyReport report = Verify(document, input);
    // Looks for one problem among possibly several, since one change can break more than one rule.
    // A header time that is changed, for instance, no longer fits the key and also differs from
    // the times of the parts. The other problems are not compared.
    const auto found = std::find_if(
        report.problems.begin(), report.problems.end(),
        [&](const VerifyProblem& p) { return p.message.find(d.problem) != std::string::npos; });
    ASSERT_NE(found, report.problems.end()) << Lines(report);
    EXPECT_EQ(found->path, d.path);
    if (d.atChange) {
        // The line is counted in the undamaged document. That works because nothing before the
        // change differs, so the line where `from` starts is the same in both texts. A damage
        // whose problem lies on a later line of a `from` of several lines needs atChange false.
        EXPECT_EQ(found->line, LineOf(good, d.from)) << found->ToString();
    } else if (!d.path.empty()) {
        EXPECT_GT(found->line, 0) << found->ToString();
    }
    // This holds for each damaged document, also for those whose message speaks of the integrity
    // constant: a report may say that the constants differ but must not show the value.
    EXPECT_EQ(Lines(report).find(talvxml::settings::kIntegrityConstant), std::string::npos)
        << "the integrity constant is never printed";
    // Texts from the document are quoted in messages, and a raw line feed, carriage return or
    // escape character in them would break the rule of one line for each problem or steer a
    // terminal. They have to appear written out, as a name with a line feed does in 'hou\nsing'.
    for (const VerifyProblem& p : report.problems) {
        EXPECT_EQ(p.message.find_first_of("\n\r\x1b"), std::string::npos) << p.message;
    }
}

// Covers the rules on content: the key, references, identifiers, order, names and times. The
// documents are checked without the folder, so the key's unique identifier comes from the
// document. That is why a changed assembly ID shows up as a key that does not fit.
TEST(DocumentVerifier, RejectsEveryKindOfDamageWithALineThatSaysWhere) {
    const std::string& good = PumpDocument();
    // The key depends on the integrity constant of the build, so it is read from the document
    // instead of being written here. XPath's string() gives an empty text when nothing matches,
    // which the length check below catches.
    const std::string key =
        talvxml::test::XmlDocument(good).Eval("string(//t:Info[@name='IntegrityKey']/@value)");
    ASSERT_EQ(key.size(), 64u);
    std::string upperKey = key;
    // Changes the letters a to f only and leaves the digits. The value stays the same number in
    // hexadecimal, so the case tests the rule on lower case and nothing else.
    std::transform(upperKey.begin(), upperKey.end(), upperKey.begin(), [](char c) {
        return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    // Swaps the first digit for another valid one: '0' becomes '1' and anything else becomes '0'.
    // The key always differs yet keeps 64 lower-case digits, so it passes the check of its form
    // and fails as a wrong key.
    const std::string otherKey = (key[0] == '0' ? "1" : "0") + key.substr(1);
    const std::string ns = talvxml::settings::kNamespace;
    // A new entry should break as little as possible besides its own rule. Name and Location, and
    // Format where the extension changes, are therefore altered together, so that the File still
    // agrees with itself. Indexes in the paths count elements of one name from 1: the assembly is
    // Product[3], while the shaft's Rep3DAggr is number 3 because the assembly has none.
    const Damage damages[] = {
        {"a changed key input", "value=\"2024-06-10T06:13:20.0Z\"",
         "value=\"2024-06-10T06:13:21.0Z\"",
         "IntegrityKey is not the key of TimeCreated '2024-06-10T06:13:21.0Z' and the unique "
         "identifier 'vq://CP40-2291'",
         "/TALVXML/InfoHeader/Info[4]", false},
        {"a changed assembly ID", "<ID>Vostr_CP40-2291</ID>", "<ID>Vostr_CP40-2292</ID>",
         "IntegrityKey is not the key of TimeCreated", "/TALVXML/InfoHeader/Info[4]", false},
        {"a changed part ID", "<ID>Vostr_CP40-2291_1</ID>", "<ID>Vostr_CP40-2291_7</ID>",
         "ID 'Vostr_CP40-2291_7' is not the external identifier 'Vostr_CP40-2291_1'",
         "/TALVXML/ProductStructure/Product[2]/ID", true},
        {"a changed key", key, otherKey, "IntegrityKey is not the key of",
         "/TALVXML/InfoHeader/Info[4]", true},
        {"a key in upper case", key, upperKey,
         "IntegrityKey is not 64 lower-case hexadecimal digits", "/TALVXML/InfoHeader/Info[4]",
         true},
        {"a dangling FileRef", "<FileRef>ID_File_6</FileRef>", "<FileRef>ID_File_60</FileRef>",
         "FileRef 'ID_File_60' is the id of no File",
         "/TALVXML/ProductStructure/Product[3]/FileRef", true},
        {"a dangling Owned", "<Owned>ID_3</Owned>", "<Owned>ID_30</Owned>",
         "Owned 'ID_30' is the id of no Product", "/TALVXML/ProductStructure/Rep3DAggr[3]/Owned",
         true},
        {"an Owned that names another Product", "<Owned>ID_3</Owned>", "<Owned>ID_2</Owned>",
         "Owned 'ID_2' is not the id of the Product just before this Rep3DAggr, 'ID_3'",
         "/TALVXML/ProductStructure/Rep3DAggr[3]/Owned", true},
        {"a duplicate id", "<File id=\"ID_File_5\">", "<File id=\"ID_File_4\">",
         "id 'ID_File_4' is not unique: an earlier File has it too", "/TALVXML/File[2]", true},
        {"a missing element", "<Maturity>RELEASED</Maturity>", "",
         "Element 'Lifecycle': This element is not expected. Expected is ( Maturity ).",
         "/TALVXML/ProductStructure/Product[1]/Lifecycle", false},
        {"a wrong fixed text", "<SecurityLevel>0</SecurityLevel>",
         "<SecurityLevel>1</SecurityLevel>",
         "Element 'SecurityLevel': [facet 'enumeration'] The value '1' is not an element of the "
         "set {'0'}.",
         "/TALVXML/ProductStructure/Product[1]/SecurityLevel", true},
        {"SourceObjectRef unlike rootRefs", "\"SourceObjectRef\" value=\"ID_2\"",
         "\"SourceObjectRef\" value=\"ID_1\"",
         "SourceObjectRef 'ID_1' differs from the rootRefs 'ID_2' of ProductStructure",
         "/TALVXML/InfoHeader/Info[3]", true},
        {"rootRefs naming a part", "rootRefs=\"ID_2\"", "rootRefs=\"ID_0\"",
         "rootRefs 'ID_0' names a part; the root is the assembly's Product 'ID_2'",
         "/TALVXML/ProductStructure", true},
        {"another provider", "value=\"Vostrel\"", "value=\"Vostrell\"",
         "ProviderName is 'Vostrell', not 'Vostrel'", "/TALVXML/InfoHeader/Info[2]", true},
        {"Info entries swapped",
         "name=\"TimeCreated\" value=\"2024-06-10T06:13:20.0Z\"/>\n"
         "    <Info name=\"ProviderName\" value=\"Vostrel\"",
         "name=\"ProviderName\" value=\"Vostrel\"/>\n"
         "    <Info name=\"TimeCreated\" value=\"2024-06-10T06:13:20.0Z\"",
         "the Info entries stand in the order ProviderName, TimeCreated, SourceObjectRef, "
         "IntegrityKey",
         "/TALVXML/InfoHeader", false},
        {"a part's time changed", "<TimeCreated>2024-06-10T06:13:20.0Z</TimeCreated>",
         "<TimeCreated>2024-06-10T06:13:29.0Z</TimeCreated>",
         "TimeCreated '2024-06-10T06:13:29.0Z' differs from the header's TimeCreated "
         "'2024-06-10T06:13:20.0Z'",
         "/TALVXML/ProductStructure/Product[1]/TimeCreated", true},
        {"a FileRef moved into a part's Product",
         "<SecurityLevel>0</SecurityLevel>\n    </Product>",
         "<SecurityLevel>0</SecurityLevel>\n<FileRef>ID_File_4</FileRef>\n    </Product>",
         "a part's Product has a FileRef; the part's file is named by its Rep3DAggr",
         "/TALVXML/ProductStructure/Product[1]/FileRef", false},
        {"a wrong Format", "<Format>product</Format>", "<Format>shape3d</Format>",
         "Format 'shape3d' is not the extension of 'pump.product'", "/TALVXML/File[3]/Format",
         true},
        {"a second Info entry of one name", "name=\"IntegrityKey\"", "name=\"TimeCreated\"",
         "a second Info entry named 'TimeCreated'", "/TALVXML/InfoHeader/Info[4]", true},
        {"a key from a build with another integrity constant", key, OtherConstantsKey(),
         "IntegrityKey is not the key of TimeCreated '2024-06-10T06:13:20.0Z' and the unique "
         "identifier 'vq://CP40-2291' (the document was changed, or it comes from a build with "
         "another integrity constant)",
         "/TALVXML/InfoHeader/Info[4]", true},
        {"the namespace of another build", "xmlns=\"" + ns + "\"",
         "xmlns=\"http://www.other.example/xsd/TALVXML\"",
         "namespace 'http://www.other.example/xsd/TALVXML'; this build expects '" + ns +
             "': the document comes from a build with another namespace setting",
         "/TALVXML", true},
        {"a root in no namespace", " xmlns=\"" + ns + "\"", "",
         "the root element is in no namespace; this build expects '" + ns + "'", "/TALVXML", true},
        {"another schema location", "TALVXML.xsd\"", "other.xsd\"",
         "xsi:schemaLocation is '" + ns + " other.xsd', not '" + ns + " TALVXML.xsd'", "/TALVXML",
         true},
        {"no schema location", " xsi:schemaLocation=\"" + ns + " TALVXML.xsd\"", "",
         "the root has no xsi:schemaLocation; the format's is '" + ns + " TALVXML.xsd'", "/TALVXML",
         true},
        {"xsi bound to another namespace",
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-other\"",
         "xmlns:xsi is 'http://www.w3.org/2001/XMLSchema-other', not "
         "'http://www.w3.org/2001/XMLSchema-instance'",
         "/TALVXML", true},
        {"another encoding declared", "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"",
         "the document does not begin with the format's XML declaration <?xml version=\"1.0\" "
         "encoding=\"UTF-8\"?>",
         "", true},
        {"no XML declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "",
         "the document does not begin with the format's XML declaration", "", true},
        {"an undeclared namespace prefix", "<Name>housing</Name>", "<x:Name>housing</x:Name>",
         "an element named 'x:Name', which is none of the format's",
         "/TALVXML/ProductStructure/Product[1]", true},
        {"a line end in a name, written as an escape", "<Name>housing</Name>",
         "<Name>hou\nsing</Name>", "Name 'housing' differs from its Product's 'hou\\nsing'",
         "/TALVXML/ProductStructure/Rep3DAggr[1]/Name", false},
        {"an escape sequence in a name, written as text", "<Name>housing</Name>",
         "<Name>hou\xC2\x9B[2Jsing</Name>",
         "Name 'housing' differs from its Product's 'hou\\u009b[2Jsing'",
         "/TALVXML/ProductStructure/Rep3DAggr[1]/Name", false},
        {"an entity of no declaration", "<Name>housing</Name>", "<Name>&xxe;</Name>",
         "not well-formed XML: Entity 'xxe' not defined", "", true},
        {"not well-formed", "</Description>", "</Name>",
         "not well-formed XML: Opening and ending tag mismatch: Description", "", true},
        // Texts no conversion writes: times that no timestamp gives, metadata values that no
        // metadata line holds.
        {"a modification time of a day that does not exist", "<TimeModified>2024-06-17T04:53:20.0Z",
         "<TimeModified>2024-02-30T04:53:20.0Z",
         "TimeModified '2024-02-30T04:53:20.0Z' is not a time as a conversion writes one",
         "/TALVXML/ProductStructure/Product[1]/TimeModified", true},
        {"a creation time of an hour that does not exist", "value=\"2024-06-10T06:13:20.0Z\"",
         "value=\"2024-06-10T24:13:20.0Z\"",
         "TimeCreated '2024-06-10T24:13:20.0Z' is not a time as a conversion writes one",
         "/TALVXML/InfoHeader/Info[1]", true},
        {"a time past what 32 bits of seconds reach", "value=\"2024-06-10T06:13:20.0Z\"",
         "value=\"2038-01-19T03:14:08.0Z\"",
         "TimeCreated '2038-01-19T03:14:08.0Z' is not a time as a conversion writes one",
         "/TALVXML/InfoHeader/Info[1]", true},
        {"a description of two lines", "40 mm outlet</Description>", "40 mm\noutlet</Description>",
         "Description 'Single-stage centrifugal pump, 40 mm\\noutlet' comes from the metadata but "
         "holds a line feed",
         "/TALVXML/ProductStructure/Product[1]/Description", true},
        {"a description holding the metadata's separator", "40 mm outlet</Description>",
         "40 mm; outlet</Description>", "comes from the metadata but holds ';'",
         "/TALVXML/ProductStructure/Product[1]/Description", true},
        {"an assembly name holding a quote", "<Name>Centrifugal pump CP-40</Name>",
         "<Name>Centrifugal \"pump\"</Name>",
         "Name 'Centrifugal \"pump\"' comes from the metadata but holds '\"'",
         "/TALVXML/ProductStructure/Product[3]/Name", true},
        {"an assembly ID holding the unique identifier's scheme", "<ID>Vostr_CP40-2291</ID>",
         "<ID>vq://CP40-2291</ID>", "ID 'vq://CP40-2291' holds 'vq://'",
         "/TALVXML/ProductStructure/Product[3]/ID", true},
        // Names no folder's listing gives, and parts not named after their files.
        {"a part named unlike its file", "<Name>shaft</Name>", "<Name>shafx</Name>",
         "Name 'shafx' is not the name of its File 'shaft.shape3d' without its last 8 "
         "characters, 'shaft'",
         "/TALVXML/ProductStructure/Product[4]/Name", true},
        {"a File out of the listing's order",
         "impeller.shape3d</Name>\n    <Location>impeller.shape3d</Location>\n    <Format>shape3d",
         "a.shape3d</Name>\n    <Location>a.shape3d</Location>\n    <Format>shape3d",
         "Name 'a.shape3d' does not follow 'housing.shape3d', the Name of the File before it",
         "/TALVXML/File[2]/Name", true},
        {"a metadata file as a part",
         "shaft.shape3d</Name>\n    <Location>shaft.shape3d</Location>\n    <Format>shape3d",
         "shaft.csv</Name>\n    <Location>shaft.csv</Location>\n    <Format>csv",
         "Name 'shaft.csv' ends in 'csv': a conversion reads such a file as metadata",
         "/TALVXML/File[4]/Name", true},
        {"a note as a part",
         "shaft.shape3d</Name>\n    <Location>shaft.shape3d</Location>\n    <Format>shape3d",
         "shaft.txt</Name>\n    <Location>shaft.txt</Location>\n    <Format>txt",
         "Name 'shaft.txt' ends in 'txt': a conversion passes over such a note",
         "/TALVXML/File[4]/Name", true},
        {"a name holding a slash", "shaft.shape3d</Name>\n    <Location>shaft.shape3d",
         "sh/aft.shape3d</Name>\n    <Location>sh/aft.shape3d",
         "Name 'sh/aft.shape3d' holds '/', which no name of a file in a folder holds",
         "/TALVXML/File[4]/Name", true},
        {"an assembly's file not ending in uct",
         "pump.product</Name>\n    <Location>pump.product</Location>\n    <Format>product",
         "pump.producx</Name>\n    <Location>pump.producx</Location>\n    <Format>producx",
         "Name 'pump.producx' is the assembly's file but does not end in 'uct'",
         "/TALVXML/File[3]/Name", true},
        {"a part's file ending in uct after the assembly's",
         "shaft.shape3d</Name>\n    <Location>shaft.shape3d</Location>\n    <Format>shape3d",
         "shaft.shapeuct</Name>\n    <Location>shaft.shapeuct</Location>\n    <Format>shapeuct",
         "Name 'shaft.shapeuct' ends in 'uct' after the assembly's file: the last such name is "
         "the assembly",
         "/TALVXML/File[4]/Name", true},
        {"a document type declaration", "<TALVXML ", "<!DOCTYPE TALVXML []>\n<TALVXML ",
         "the document has a document type declaration; the format has none", "", false},
    };
    // Each damage starts again from the whole good document, so the cases do not build on each
    // other and their order does not matter.
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        ExpectFound(good, d, "");
    }
}

// A document whose content is the conversion's but whose bytes are not the writer's: what an
// importer's own parser would read alike, but a conversion never writes. Each is one problem at
// its line, with its folder as without it.
TEST(DocumentVerifier, RejectsWhatTheWriterWouldWriteOtherwise) {
    // Here the check is of bytes, not of content. In the attribute rootRefs="&#x49;D_2", for
    // example, the reference stands for 'I', so a parser reads the expected ID_2, and the document
    // is still refused because a conversion writes the letter itself.
    const std::string& good = PumpDocument();
    const std::string ns = talvxml::settings::kNamespace;
    // After this prefix the message quotes the document from the first byte that differs. For
    // <Maturity > the quote starts at the space before '>', and for a tab in place of the
    // indentation it starts at the tab, written as \t.
    const std::string form = "not as a conversion writes it: ";
    // Where the cause has a name, such as a comment, a CDATA section or a carriage return, the
    // expected text is the explanation in brackets. Otherwise it is the start of the quote. The
    // path is that of the element being read when the difference is met, so a comment before
    // InfoHeader is reported at /TALVXML, and one before the root has no path.
    const Damage damages[] = {
        {"a comment between elements", "  <InfoHeader>", "  <!-- c -->\n  <InfoHeader>",
         form + "'<!-- c -->\\n  <InfoHeader>", "/TALVXML", true},
        {"a comment in a text", "<Name>housing</Name>", "<Name>hous<!-- c -->ing</Name>",
         "(a comment: a conversion writes none)", "/TALVXML/ProductStructure/Product[1]/Name",
         true},
        {"a processing instruction in a text", "<Name>housing</Name>",
         "<Name>hous<?pi x?>ing</Name>", "(a processing instruction: a conversion writes none)",
         "/TALVXML/ProductStructure/Product[1]/Name", true},
        {"a CDATA section", "<Owned>ID_1</Owned>", "<Owned><![CDATA[ID_1]]></Owned>",
         "(a CDATA section: a conversion escapes its texts)",
         "/TALVXML/ProductStructure/Rep3DAggr[2]/Owned", true},
        {"a character reference in an attribute", "rootRefs=\"ID_2\"", "rootRefs=\"&#x49;D_2\"",
         form + "'&#x49;D_2\">", "/TALVXML/ProductStructure", true},
        {"a character reference in a text", "<Name>housing</Name>", "<Name>hous&#105;ng</Name>",
         form + "'&#105;ng</Name>", "/TALVXML/ProductStructure/Product[1]/Name", true},
        {"a reference for a character written as itself", "Single-stage", "Single&quot;stage",
         form + "'&quot;stage", "/TALVXML/ProductStructure/Product[1]/Description", true},
        {"a character written as itself where the writer escapes it", "Single-stage",
         "Single>stage", form + "'>stage", "/TALVXML/ProductStructure/Product[1]/Description",
         true},
        {"a carriage return before a line feed", "?>\n<TALVXML", "?>\r\n<TALVXML",
         "(a carriage return: a conversion ends its lines with a line feed)", "", true},
        {"a carriage return alone", "</Product>\n    <Rep3DAggr id=\"ID_1_Rep3D\">",
         "</Product>\r    <Rep3DAggr id=\"ID_1_Rep3D\">",
         "(a carriage return: a conversion ends its lines with a line feed)",
         "/TALVXML/ProductStructure/Product[2]", true},
        {"an attribute in single quotes", "schemaVersion=\"2\"", "schemaVersion='2'", form + "''2'",
         "/TALVXML", true},
        {"the attributes of an Info swapped", "name=\"ProviderName\" value=\"Vostrel\"",
         "value=\"Vostrel\" name=\"ProviderName\"", form + "'value=\"Vostrel\"",
         "/TALVXML/InfoHeader/Info[2]", true},
        {"white space in a tag", "<Maturity>RELEASED</Maturity>", "<Maturity >RELEASED</Maturity >",
         form + "' >RELEASED", "/TALVXML/ProductStructure/Product[1]/Maturity", true},
        {"an empty element with an end tag", "<UniqueID External=\"Vostr_CP40-2291_0\"/>",
         "<UniqueID External=\"Vostr_CP40-2291_0\"></UniqueID>", form + "'></UniqueID>",
         "/TALVXML/ProductStructure/Product[1]/UniqueID", true},
        {"another indentation", "      <Maturity>", "\t<Maturity>", form + "'\\t<Maturity>",
         "/TALVXML/ProductStructure/Product[1]/Maturity", true},
        {"a further namespace declaration", "<InfoHeader>", "<InfoHeader xmlns:foo=\"urn:foo\">",
         "an attribute or namespace declaration named 'xmlns:foo', which is none of the format's",
         "/TALVXML", true},
        {"the default namespace declared again", "<InfoHeader>",
         "<InfoHeader xmlns=\"" + ns + "\">", form + "' xmlns=", "/TALVXML/InfoHeader", true},
        {"a prefixed element in the format's namespace", "<Name>housing</Name>",
         "<t:Name xmlns:t=\"" + ns + "\">housing</t:Name>", "an element named 't:Name'",
         "/TALVXML/ProductStructure/Product[1]", true},
        {"the instance namespace under another prefix",
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation",
         "xmlns:q=\"http://www.w3.org/2001/XMLSchema-instance\" q:schemaLocation",
         "an attribute or namespace declaration named 'xmlns:q'", "", true},
        {"a schema for no namespace named", "TALVXML.xsd\">",
         "TALVXML.xsd\" xsi:noNamespaceSchemaLocation=\"evil.xsd\">",
         "an attribute or namespace declaration named 'xsi:noNamespaceSchemaLocation'", "", true},
        {"an instance type on an element", "<InfoHeader>",
         "<InfoHeader xmlns:t=\"" + ns + "\" xsi:type=\"t:InfoHeaderType\">",
         "an attribute or namespace declaration named 'xmlns:t'", "/TALVXML", true},
        {"a schema location on an inner element", "<InfoHeader>",
         "<InfoHeader xsi:schemaLocation=\"" + ns + " TALVXML.xsd\">",
         form + "' xsi:schemaLocation=", "/TALVXML/InfoHeader", true},
        {"a comment after the root", "</TALVXML>\n", "</TALVXML>\n<!-- after -->\n",
         "the document goes on after the end a conversion writes, with '<!-- after -->", "", false},
        {"no line end after the root", "</TALVXML>\n", "</TALVXML>",
         "the document ends where a conversion writes '\\n'", "/TALVXML", true},
        {"the document on one line", "?>\n<TALVXML", "?><TALVXML", form + "'<TALVXML schemaVersion",
         "/TALVXML", true},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        ExpectFound(good, d, "");
        // The folder is used for the key and for comparing content, both of which are right in
        // most of these documents. The problem of form must be reported at the same line and path
        // all the same.
        ExpectFound(good, d, kPump);
    }
}

TEST(DocumentVerifier, ATimeIsOneThatAMetadataTimestampGives) {
    // The range is that of signed 32-bit seconds from 1970: -2147483648 is 1901-12-13T20:45:52 and
    // 2147483647 is 2038-01-19T03:14:07, and one second beyond either is refused. Day and month
    // must exist, with 29 February in leap years only. The form is fixed as well: a "T" in the
    // middle and ".0Z" at the end, so ".1Z" and a space are no times.
    const struct {
        const char* text;
        bool time;
    } cases[] = {
        {"2024-06-10T06:13:20.0Z", true},  {"1970-01-01T00:00:00.0Z", true},
        {"1901-12-13T20:45:52.0Z", true},  {"1901-12-13T20:45:51.0Z", false}, // below 32 bits
        {"2038-01-19T03:14:07.0Z", true},  {"2038-01-19T03:14:08.0Z", false},
        {"2024-02-29T00:00:00.0Z", true},  {"2023-02-29T00:00:00.0Z", false}, // no leap year
        {"2024-04-31T00:00:00.0Z", false}, {"2024-13-01T00:00:00.0Z", false},
        {"2024-00-10T00:00:00.0Z", false}, {"2024-06-00T00:00:00.0Z", false},
        {"2024-06-10T06:60:00.0Z", false}, {"2024-06-10T06:13:60.0Z", false},
        {"2024-06-10T06:13:20.1Z", false}, {"2024-06-10 06:13:20.0Z", false},
    };
    for (const auto& c : cases) EXPECT_EQ(talvxml::verify::IsTime(c.text), c.time) << c.text;
}

TEST(DocumentVerifier, ChecksTheKeyAgainstTheInputFoldersMetadata) {
    // Read once, and each case below makes its change on a copy, so one case's change does not
    // reach the next.
    const std::string metadata = ReadFile(kPump + "/pump.csv");
    // The document stays as it is and the folder changes, the reverse of the damages above. The
    // timestamp 1718000000 is 2024-06-10T06:13:20; one second more gives :21, which no longer
    // equals the document's TimeCreated. The message for a changed identifier names the folder's
    // value and gives the changed metadata as a possible cause.
    const struct {
        const char* from;    // this text of the example's metadata...
        const char* to;      // ...becomes this
        const char* problem; // "" when the document matches the folder
    } cases[] = {
        {"", "", ""},
        {"vq://CP40-2291", "vq://CP40-2292",
         "IntegrityKey is not the key of TimeCreated '2024-06-10T06:13:20.0Z' and the unique "
         "identifier 'vq://CP40-2292' (the folder's metadata changed, or the document comes from "
         "a build with another integrity constant)"},
        {"1718000000", "1718000001",
         "TimeCreated '2024-06-10T06:13:20.0Z' differs from the metadata of "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        TempDir in;
        // The folder must be complete before its metadata is replaced. Missing parts would give
        // problems of their own, and the first case, which changes nothing, has to pass.
        CopyExample(in);
        std::string changed = metadata;
        // The first case has an empty `from` and keeps the metadata as it was read. It shows that
        // the copied folder matches the document before the others change it.
        if (*c.from != '\0')
            changed.replace(changed.find(c.from), std::string(c.from).size(), c.to);
        in.Write("pump.csv", changed);
        const VerifyReport report = Verify(PumpDocument(), in.str());
        if (*c.problem == '\0') {
            EXPECT_TRUE(report.ok()) << Lines(report);
        } else {
            EXPECT_NE(Lines(report).find(c.problem), std::string::npos) << Lines(report);
        }
    }
    // A folder that does not exist must not fall back to reading the identifier from the document.
    // The caller asked for the check against the folder, so the report says that the key cannot be
    // checked.
    TempDir missing;
    const VerifyReport report = Verify(PumpDocument(), missing.str() + "/gone");
    EXPECT_NE(Lines(report).find("the integrity key cannot be checked: cannot list folder"),
              std::string::npos)
        << Lines(report);
}

// With no entries the document still has a rootRefs, 'ID_0', that no Product answers, so its own
// conversion is refused in both modes. Without the folder there is also no ID to read the unique
// identifier from. With it the key can be checked even though the folder holds no metadata, and
// that second line goes away. The texts are compared whole, so no further problem may appear.
TEST(DocumentVerifier, TheEmptyFoldersDocumentNeedsTheFolderForItsKey) {
    TempDir in, out;
    const std::string document = Convert(in.path(), out.path()).document;
    EXPECT_EQ(Lines(Verify(document)),
              "line 9, /TALVXML/ProductStructure: rootRefs 'ID_0' is the id of no Product\n"
              "the integrity key cannot be checked: the document has no Product to read the "
              "unique identifier back from; give the component folder\n");
    EXPECT_EQ(Lines(Verify(document, in.str())),
              "line 9, /TALVXML/ProductStructure: rootRefs 'ID_0' is the id of no Product\n");
}

// Replaces every `from` in `text` by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a `to` that contains `from` is not replaced
    // again. `from` must hold at least one character: an empty text is found at every position and
    // the loop would not end.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(DocumentVerifier, ChecksIdentifiersWhateverTheLengthOfTheirNumbers) {
    // The first part renumbered with a number of 20 digits, everywhere it stands: no number a
    // builder's counter gives, and the external identifiers are still checked against it.
    const std::string number(20, '7');
    // The quotes belong to the searched text, so this changes the Product's id and not the start
    // of "ID_0_Rep3D". That id and the Owned reference follow in the next two steps. All three
    // must agree, or the report would also hold problems about references.
    std::string renumbered = ReplaceAll(PumpDocument(), "\"ID_0\"", "\"ID_" + number + "\"");
    renumbered = ReplaceAll(renumbered, "\"ID_0_Rep3D\"", "\"ID_" + number + "_Rep3D\"");
    renumbered = ReplaceAll(renumbered, "<Owned>ID_0</Owned>", "<Owned>ID_" + number + "</Owned>");
    const std::string counter = "line 10, /TALVXML/ProductStructure/Product[1]: id 'ID_" + number +
                                "' is no number a builder's counter gives: it counts from 0 to "
                                "2147483647\n";
    // Here the external identifiers get the new number too. The Rep3DAggr's identifier starts with
    // the same text and is changed by the same replacement.
    const std::string consistent =
        ReplaceAll(renumbered, "Vostr_CP40-2291_0", "Vostr_CP40-2291_" + number);
    // With everything in agreement, the number itself is the only problem, said once at the
    // Product and not again for the entries that refer to it.
    EXPECT_EQ(Lines(Verify(consistent)), counter);
    EXPECT_EQ(Lines(Verify(renumbered)),
              counter +
                  "line 11, /TALVXML/ProductStructure/Product[1]/ID: ID 'Vostr_CP40-2291_0' is not "
                  "the external identifier 'Vostr_CP40-2291_" +
                  number +
                  "' of the unique identifier 'vq://CP40-2291'\n"
                  "line 22, /TALVXML/ProductStructure/Rep3DAggr[1]/ID: ID "
                  "'Vostr_CP40-2291_0_Rep3D' is not "
                  "the external identifier 'Vostr_CP40-2291_" +
                  number + "_Rep3D' of the unique identifier 'vq://CP40-2291'\n");
}

// The example's document with the number after each "ID_File_" moved by `files`, and the number
// after each other "ID_" and "Vostr_CP40-2291_" by `products`.
std::string Renumbered(const std::string& document, long long products, long long files) {
    // The text is built from left to right in a new string. An inserted number is never looked at
    // again, even when it equals another number of the document.
    std::string out;
    for (std::size_t at = 0; at < document.size();) {
        std::size_t skip = 0;
        long long by = 0;
        // The longest prefix comes first. "ID_File_4" also starts with "ID_", and if that were
        // tried first, no digit would follow it and the File's number would be copied without its
        // shift.
        for (const auto& [prefix, shift] : {std::pair<std::string, long long>{"ID_File_", files},
                                            {"ID_", products},
                                            {"Vostr_CP40-2291_", products}}) {
            if (document.compare(at, prefix.size(), prefix) == 0) {
                skip = prefix.size();
                by = shift;
                break;
            }
        }
        std::size_t end = at + skip;
        // Takes the digits directly after the prefix. In "ID_1_Rep3D" that is the 1 alone, and the
        // rest is copied as ordinary text. The cast is needed because isdigit is undefined for
        // negative char values, which the bytes of non-ASCII names can have.
        while (skip > 0 && end < document.size() &&
               std::isdigit(static_cast<unsigned char>(document[end]))) {
            ++end;
        }
        // Either no prefix stands here, and one character is copied, or a prefix without a number
        // does, and it is copied whole. The step is at least 1 in both cases, so the loop comes to
        // its end.
        if (skip == 0 || end == at + skip) {
            out += document.substr(at, std::max<std::size_t>(skip, 1));
            at += std::max<std::size_t>(skip, 1);
            continue;
        }
        // The sum is made in long long, so a number can go past the largest 32-bit value or below
        // 0 without overflow. ID_File_7 moved by 2147483641 gives ID_File_2147483648, which is one
        // of the cases below.
        out += document.substr(at, skip) +
               std::to_string(std::stoll(document.substr(at + skip, end - at - skip)) + by);
        at = end;
    }
    return out;
}

TEST(DocumentVerifier, NumbersAreThoseABuildersCounterGives) {
    const std::string& good = PumpDocument();
    // The rule is that a File's number is its Product's number plus the count of entries, here 4:
    // ID_0 goes with ID_File_4. Moving both by the same amount is allowed, moving one is not. A
    // shift of 2147483640 puts the last File at 2147483647 and is already refused at the
    // structure; one more puts it at 2147483648, which is refused at that File. In the swap, X
    // holds the first reference's place so that the second replacement does not undo it.
    const struct {
        const char* what;
        std::string document;
        std::string problem; // "" for a good document
        std::string path;
    } cases[] = {
        {"a later run's numbers", Renumbered(good, 40, 40), "", ""},
        {"numbers below 0", Renumbered(good, -3, -3),
         "id 'ID_-3' is no number a builder's counter gives: it counts from 0 to 2147483647",
         "/TALVXML/ProductStructure/Product[1]"},
        {"numbers past the counter's largest value", Renumbered(good, 2147483640, 2147483640),
         "the numbers of its 4 entries from 'ID_2147483640' on pass 2147483647",
         "/TALVXML/ProductStructure"},
        {"the last File past the counter's largest value", Renumbered(good, 2147483641, 2147483641),
         "id 'ID_File_2147483648' is no number a builder's counter gives: it counts from 0 to "
         "2147483647",
         "/TALVXML/File[4]"},
        {"the Files numbered on from another count", Renumbered(good, 0, 1),
         "FileRef 'ID_File_5' is not 'ID_File_4', the File of this entry: its Product's number "
         "and the 4 entries",
         "/TALVXML/ProductStructure/Rep3DAggr[1]/FileRef"},
        {"the Files numbered apart from their references",
         ReplaceAll(good, "<File id=\"ID_File_4\">", "<File id=\"ID_File_8\">"),
         "id 'ID_File_8' is past 'ID_File_7', the File of the last of its 4 entries",
         "/TALVXML/File[1]"},
        {"the Products numbered on from another count", Renumbered(good, 1, 0),
         "FileRef 'ID_File_4' is not 'ID_File_5'",
         "/TALVXML/ProductStructure/Rep3DAggr[1]/FileRef"},
        {"two parts' references swapped",
         ReplaceAll(ReplaceAll(ReplaceAll(good, "<FileRef>ID_File_4<", "<FileRef>X<"),
                               "<FileRef>ID_File_5<", "<FileRef>ID_File_4<"),
                    "<FileRef>X<", "<FileRef>ID_File_5<"),
         "FileRef 'ID_File_5' is not 'ID_File_4'",
         "/TALVXML/ProductStructure/Rep3DAggr[1]/FileRef"},
        {"a Product out of the counter's order",
         ReplaceAll(ReplaceAll(ReplaceAll(ReplaceAll(good, "\"ID_1\"", "\"ID_7\""), "ID_1_Rep3D",
                                          "ID_7_Rep3D"),
                               "<Owned>ID_1<", "<Owned>ID_7<"),
                    "Vostr_CP40-2291_1", "Vostr_CP40-2291_7"),
         "id 'ID_7' is not 'ID_1': a conversion numbers its Products one after the other, from "
         "the first one's 'ID_0'",
         "/TALVXML/ProductStructure/Product[2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The numbering is a rule of the document itself, so the result is the same with the
        // folder. The first case shows the other side: numbers of a later run are accepted
        // although the folder says nothing about them.
        for (const std::string& input : {std::string(), kPump}) {
            const VerifyReport report = Verify(c.document, input);
            if (c.problem.empty()) {
                EXPECT_TRUE(report.ok()) << Lines(report);
                continue;
            }
            // Other problems may stand beside the expected one, since a wrong number can break
            // several rules. Only the expected message and its path are checked.
            const auto found = std::find_if(
                report.problems.begin(), report.problems.end(), [&](const VerifyProblem& p) {
                    return p.message.find(c.problem) != std::string::npos;
                });
            ASSERT_NE(found, report.problems.end()) << input << "\n" << Lines(report);
            EXPECT_EQ(found->path, c.path);
        }
    }
}

// A conversion's own document of names without extension (written with --keep-rejected): its
// dangling references are its problems, and nothing of its numbering, which is a conversion's.
TEST(DocumentVerifier, NamesWithoutExtensionLeaveTheirNumbersOut) {
    TempDir in, out;
    // LICENSE, README and zz have no extension and stand at the start and the end of the list,
    // with ordinary names between them. The rule that a File's number follows from its Product's
    // and the count of entries does not fit such a document.
    for (const char* name : {"LICENSE", "README", "a.shape3d", "b.shape3d", "pump.product", "zz"}) {
        talvxml::test::WriteFile(in.path() / name, "");
    }
    const std::string document = Convert(in.path(), out.path()).document;
    for (const std::string& input : {std::string(), in.path().string()}) {
        SCOPED_TRACE(input);
        const VerifyReport report = Verify(document, input);
        const std::string lines = Lines(report);
        // The document must still be refused. The two checks after it see to it that it is refused
        // for its references, and not also for numbers that a conversion gave.
        EXPECT_NE(lines.find("is the id of no File"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("numbers its Files"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("is past"), std::string::npos) << lines;
        // Stricter than the searches above: a problem of any other kind, in either mode, would
        // fail here because its message does not speak of a FileRef.
        for (const VerifyProblem& p : report.problems) {
            EXPECT_NE(p.message.find("FileRef"), std::string::npos) << lines;
        }
    }
}

// What no folder's listing gives, in the last File (the part shaft.shape3d): checked without the
// folder too.
TEST(DocumentVerifier, NoListingGivesSuchAName) {
    // ".shape3d" has 8 characters, so 292 times 'z' before it make a name of 300 bytes.
    const std::string longName = std::string(300 - 8, 'z') + ".shape3d";
    // Where it can, the name starts with 'z', so that it still comes after pump.product and its
    // problem is not one of order.
    const struct {
        const char* what;
        std::string name;
        std::string problem;
    } cases[] = {
        {"the folder above", "..", "Name '..' names a folder, never a file that a listing gives"},
        {"the folder itself", ".", "Name '.' has no extension"},
        {"more bytes than a file system's name", longName,
         "has 300 bytes; a file system's name holds at most 255"},
        {"a slash", "z/shaft.shape3d", "holds '/', which no name of a file in a folder holds"},
        {"a metadata file", "zz.csv", "ends in 'csv'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Name and Location of the File change together, as they have to agree. The Product is
        // still called shaft and the Format stays, so other problems can come up too, and only the
        // one about the name is searched for.
        std::string document =
            ReplaceAll(PumpDocument(), "<Name>shaft.shape3d</Name>", "<Name>" + c.name + "</Name>");
        document = ReplaceAll(document, "<Location>shaft.shape3d</Location>",
                              "<Location>" + c.name + "</Location>");
        const std::string lines = Lines(Verify(document));
        EXPECT_NE(lines.find(c.problem), std::string::npos) << lines;
    }
}

TEST(DocumentVerifier, AnOrderThatOnlyNamesNotUtf8GiveIsNoListing) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: Windows names are UTF-16, never bytes that are not UTF-8";
#else
    // Listed by their bytes: "\xC3\xA9" (UTF-8, U+00E9), "\xD0\x96" (U+0416), then "\xE9", which
    // is not UTF-8 and is read as Windows-1252: U+00E9 again, "\xC3\xA9" in the document, so
    // that the document's texts are not in their own order. The converter refuses such a
    // folder; its document (written with --keep-rejected) names files the folder does not hold.
    TempDir in, out;
    // Written out of order on purpose. By bytes the listing is pump.product, then the name with C3
    // A9, the one with D0 96, and the one with E9. The last is written as C3 A9 in the document,
    // and so stands after D0 96, which is greater.
    for (const char* name :
         {"\xD0\x96.shape3d", "\xE9.shape3d", "\xC3\xA9.shape3d", "pump.product"}) {
        talvxml::test::WriteFile(in.path() / name, "");
    }
    const std::string document = Convert(in.path(), out.path()).document;
    // The rest of the test makes sense only if this name reached the document in UTF-8.
    ASSERT_NE(document.find("<Name>\xC3\xA9.shape3d</Name>"), std::string::npos);
    // Without the folder the verifier has only the texts to go by, and sees a name that is not
    // after the one before it. With the folder it can name the real cause, a file name that is not
    // UTF-8.
    EXPECT_NE(Lines(Verify(document)).find("does not follow"), std::string::npos);
    EXPECT_NE(Lines(Verify(document, in.path().string())).find("not valid UTF-8"),
              std::string::npos);
#endif
}

// What an importer's own XML Schema processor sees with the installed schema: numbers below 0
// and times of no month, day or hour are no documents of the format.
TEST(DocumentVerifier, TheInstalledSchemaRefusesNumbersAndTimesNoConversionWrites) {
    const std::string& good = PumpDocument();
    // The unchanged document has to satisfy the schema first. Otherwise the refusals below could
    // come from something else and would prove nothing about the changed values.
    EXPECT_TRUE(DocumentVerifier::SchemaProblems(good).empty());
    // Each change is made everywhere in the document, so the values still agree with each other
    // and only their form is wrong. Moving by -3 gives ids such as ID_-3; the others give a month
    // 13 and an hour 24. Comparisons between elements, which the verifier makes, play no part in
    // this.
    for (const std::string& document :
         {Renumbered(good, -3, -3), ReplaceAll(good, "2024-06-", "2024-13-"),
          ReplaceAll(good, "T06:13:20", "T24:13:20")}) {
        EXPECT_FALSE(DocumentVerifier::SchemaProblems(document).empty());
    }
}

// A conversion's document of 400 parts and an assembly, converted once.
const std::string& ManyPartsDocument() {
    // Large enough that a test can place many problems far apart, and made once because converting
    // some 400 files for each test would be slow. The document is only read, and changes are made
    // on copies.
    static const std::string document = [] {
        TempDir in, out;
        in.Write("pump.csv", "\"UniqueID\";\"vq://RP-1\"\n\"CreatedTimestamp\";\"1\"\n");
        in.Write("pump.product");
        for (int i = 0; i < 400; ++i) {
            char name[32];
            // Four digits with leading zeros make the order of names the order of numbers.
            // pump.product comes after all of them, as 'u' follows the digits, so the parts are
            // Products 0 to 399 and the assembly is 400. The Files then start at ID_File_401.
            std::snprintf(name, sizeof name, "p%04d.shape3d", i);
            in.Write(name);
        }
        return Convert(in.path(), out.path()).document;
    }();
    return document;
}

// The lines of `document` that hold `text`, each as a reference that names nothing is said:
// "line N, /TALVXML/ProductStructure/Rep3DAggr[k]/FileRef: FileRef 'ID_File_9' is the id of no
// File".
std::vector<std::string> NamesNothingAt(const std::string& document, const std::string& text,
                                        const std::string& element, const std::string& id) {
    std::vector<std::string> lines;
    // Lines count from 1, as in the reports. The two element counters also start at 1 in effect,
    // since each is raised when its opening tag is met, before the rows inside it are read.
    std::size_t line = 1, reps = 0, products = 0, at = 0;
    bool inRep = false;
    while (at < document.size()) {
        // When no line feed is left, find gives npos, the largest value, and min turns it into the
        // end of the text. A last line without a line feed is therefore read as well.
        const std::size_t end = std::min(document.find('\n', at), document.size());
        const std::string_view row(document.data() + at, end - at);
        // The space after the name limits the match to opening tags with attributes, so closing
        // tags do not count. inRep remembers which kind of element was opened last, and the rows
        // up to the next opening tag belong to that one. This needs the written form, where each
        // element stands on its own row.
        if (row.find("<Rep3DAggr ") != std::string_view::npos) {
            ++reps;
            inRep = true;
        }
        if (row.find("<Product ") != std::string_view::npos) {
            ++products;
            inRep = false;
        }
        if (row.find(text) != std::string_view::npos) {
            const std::string item = inRep ? "Rep3DAggr[" + std::to_string(reps) + "]"
                                           : "Product[" + std::to_string(products) + "]";
            // Builds the message as the verifier should give it, from the damaged text alone. A
            // FileRef has to name a File and any other reference a Product. The line and the index
            // come from counting, so a change of the example's layout needs no change here.
            lines.push_back("line " + std::to_string(line) + ", /TALVXML/ProductStructure/" + item +
                            "/" + element + ": " + element + " '" + id + "' is the id of no " +
                            (element == "FileRef" ? "File" : "Product"));
        }
        at = end + 1;
        ++line;
    }
    return lines;
}

// The k-th (from 1) occurrence of `from` in `text` replaced by `to`.
std::string ReplaceNth(std::string text, const std::string& from, const std::string& to,
                       std::size_t k) {
    std::size_t at = 0;
    // Each search after the first starts one character past the last hit. If there are fewer than
    // k occurrences, the position becomes npos, the loop stops and the text comes back unchanged.
    for (std::size_t i = 0; i < k && at != std::string::npos; ++i) {
        at = text.find(from, i == 0 ? 0 : at + 1);
    }
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The problems that say a reference names nothing, one a line.
std::vector<std::string> NamesNothingLines(const VerifyReport& report) {
    std::vector<std::string> lines;
    for (const VerifyProblem& problem : report.problems) {
        // rootRefs uses the same wording when it names nothing, but it is an attribute of the
        // structure, and NamesNothingAt lists only FileRef and Owned elements.
        if (problem.message.find(" is the id of no ") != std::string::npos &&
            problem.message.find("rootRefs") == std::string::npos) {
            lines.push_back(problem.ToString());
        }
    }
    return lines;
}

// References that name nothing are known only at the end: each is said at its place, wherever
// it stands (before or after where the document first leaves the written form, one or many, a
// number named twice), whether the first reading noted it or a second one finds it.
TEST(DocumentVerifier, AReferenceThatNamesNothingIsSaidAtItsPlaceWhereverItStands) {
    const std::string& good = ManyPartsDocument();
    // All problems found later must come from the changes, so the starting document has to pass.
    ASSERT_TRUE(Verify(good).ok()) << Lines(Verify(good));
    // The 400 parts name their files in their Rep3DAggr, and the assembly names its own in its
    // Product, which makes 401.
    const std::size_t refs = 401;
    const auto fileRef = [&](std::size_t k) { // the k-th FileRef's text, from 1
        const std::size_t at = [&] {
            std::size_t found = 0;
            // Starting at found + 1 skips the hit before. For the first round that means position
            // 1, which misses nothing because the document begins with its XML declaration.
            for (std::size_t i = 0; i < k; ++i) found = good.find("<FileRef>", found + 1);
            return found;
        }();
        // The 10 is the length of "</FileRef>", so the whole element is returned. Each File is
        // named once, which makes this text unique in the document: replacing its first occurrence
        // changes exactly the k-th reference.
        return good.substr(at, good.find("</FileRef>", at) + 10 - at);
    };
    // The cases put the reference at the start, in the middle and at the end, use one number
    // twice, and once take away the File instead of changing the reference. An empty `dangling`
    // marks the case of 300 references, whose list is built in the loop below.
    const struct {
        const char* what;
        std::string document;
        std::vector<std::pair<std::string, std::string>> dangling; // element, id
    } cases[] = {
        {"the last",
         ReplaceNth(good, fileRef(refs), "<FileRef>ID_File_99999</FileRef>", 1),
         {{"FileRef", "ID_File_99999"}}},
        {"the first",
         ReplaceNth(good, fileRef(1), "<FileRef>ID_File_88888</FileRef>", 1),
         {{"FileRef", "ID_File_88888"}}},
        {"one number named twice",
         ReplaceNth(ReplaceNth(good, fileRef(150), "<FileRef>ID_File_77777</FileRef>", 1),
                    fileRef(380), "<FileRef>ID_File_77777</FileRef>", 1),
         {{"FileRef", "ID_File_77777"}}},
        {"an Owned",
         ReplaceNth(good, "<Owned>ID_300</Owned>", "<Owned>ID_55555</Owned>", 1),
         {{"Owned", "ID_55555"}}},
        {"more than are noted",
         [&] {
             // The first 300 FileRefs name no File.
             std::string many;
             std::size_t from = 0;
             // Copies the text between the references and puts a new number in place of each, from
             // ID_File_500001 to ID_File_500300. All are different and far above the last File, so
             // each is a problem of its own.
             for (std::size_t k = 1; k <= 300; ++k) {
                 const std::size_t at = good.find("<FileRef>", from);
                 many += good.substr(from, at - from) + "<FileRef>ID_File_" +
                         std::to_string(500000 + k) + "</FileRef>";
                 from = good.find("</FileRef>", at) + 10;
             }
             return many + good.substr(from);
         }(),
         {}},
        {"its File left out, after the structure",
         [&] {
             // Files start at 401, so this is the File of Product number 99. The 8 covers
             // "</File>" and its line feed, and the cut starts at the beginning of the opening
             // tag's line, so whole lines go and the form of the rest is kept.
             const std::size_t at = good.find("<File id=\"ID_File_500\">");
             const std::size_t end = good.find("</File>", at) + 8;
             return good.substr(0, good.rfind('\n', at) + 1) + good.substr(end);
         }(),
         {{"FileRef", "ID_File_500"}}},
        {"with a difference of the written form after it",
         ReplaceAll(ReplaceNth(good, fileRef(3), "<FileRef>ID_File_66666</FileRef>", 1),
                    "</ProductStructure>", "</ProductStructure><!-- note -->"),
         {{"FileRef", "ID_File_66666"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> expected;
        for (const auto& [element, id] : c.dangling) {
            // The id is searched between '>' and '<', as the text of an element. An id attribute
            // with the same number does not match, and neither does a longer number that starts
            // the same way. An id named twice gives two lines.
            for (const std::string& line :
                 NamesNothingAt(c.document, ">" + id + "<", element, id)) {
                expected.push_back(line);
            }
        }
        if (c.dangling.empty()) {
            for (std::size_t k = 1; k <= 300; ++k) {
                const std::string id = "ID_File_" + std::to_string(500000 + k);
                for (const std::string& line :
                     NamesNothingAt(c.document, ">" + id + "<", "FileRef", id)) {
                    expected.push_back(line);
                }
            }
        }
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return std::stoll(a.substr(5)) < std::stoll(b.substr(5));
        });
        // Both settings must give the same lines for dangling references, in the same order. A
        // difference between them would mean that one way of reading misses a reference or puts it
        // at another place.
        for (const bool thorough : {false, true}) {
            DocumentVerifier verifier;
            verifier.SetThorough(thorough);
            // Far above the 300 references of the largest case, so that the limit does not cut the
            // list before the comparison.
            verifier.SetProblemLimit(5000);
            const VerifyReport report = verifier.Verify(c.document);
            EXPECT_FALSE(report.ok());
            EXPECT_EQ(NamesNothingLines(report), expected) << (thorough ? "thorough" : "");
        }
    }
}

TEST(DocumentVerifier, ReadsAFileInPiecesAsItReadsMemory) {
    TempDir dir;
    // Two kinds of damage: values that are wrong where they stand, and a reference that can be
    // judged only once all Files are known. Both must come out the same when the text arrives in
    // pieces.
    std::string damaged = ReplaceAll(PumpDocument(), "<SecurityLevel>0<", "<SecurityLevel>1<");
    damaged = ReplaceAll(damaged, "<FileRef>ID_File_6</FileRef>", "<FileRef>ID_File_9</FileRef>");
    const std::string path = dir.Write("TALVXML.xml", damaged).string();
    EXPECT_EQ(Lines(DocumentVerifier().VerifyFile(path)), Lines(Verify(damaged)));
    // Two empty reports would be equal as well. This makes sure that the problem which depends on
    // the whole document is really among those compared.
    EXPECT_NE(Lines(Verify(damaged)).find("FileRef 'ID_File_9' is the id of no File"),
              std::string::npos);
}

TEST(DocumentVerifier, ListsProblemsUpToItsLimitAndCountsTheRest) {
    const std::string damaged =
        ReplaceAll(PumpDocument(), "<SecurityLevel>0<", "<SecurityLevel>1<");
    DocumentVerifier verifier;
    // The damage gives one problem for each SecurityLevel, four in Products and three in
    // Rep3DAggr. Two are listed and the other five only counted, so the caller can still tell how
    // many there were.
    verifier.SetProblemLimit(2);
    const VerifyReport report = verifier.Verify(damaged);
    EXPECT_FALSE(report.ok());
    ASSERT_EQ(report.problems.size(), 2u);
    EXPECT_EQ(report.omitted, 5u); // seven Products and Rep3DAggr
    // Those kept are in the order of the document.
    EXPECT_LT(report.problems[0].line, report.problems[1].line);
}

TEST(DocumentVerifier, RefusesWhatIsNoFileOrTooLargeBeforeReadingIt) {
    TempDir dir;
    const std::string path = dir.Write("TALVXML.xml", PumpDocument()).string();
    // Something that opens at once but is no regular file: a FIFO, or on Windows a device.
#ifdef _WIN32
    const std::string device = "\\\\.\\NUL";
#else
    const std::string device = dir.str() + "/fifo.xml";
    // Nothing writes to this FIFO. An ordinary open for reading would wait for a writer without
    // end, so a verifier that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
#endif
    DocumentVerifier small;
    // Less than the size of the example's document, so that the size alone is a reason to refuse
    // it.
    small.SetSizeLimit(1000);
    const struct {
        std::string path;
        // A reference, so that `small` is used with its limit and not copied. The
        // DocumentVerifier() objects in the list are temporaries; bound to a member by braces,
        // they live as long as the array. Built with parentheses, or kept by a constructor, they
        // would be gone before the loop.
        const DocumentVerifier& verifier;
        std::string problem;
    } cases[] = {
        {dir.str() + "/gone.xml", DocumentVerifier(),
         "cannot read the document '" + dir.str() + "/gone.xml': No such file or directory"},
        {dir.str(), DocumentVerifier(), "cannot read the document '" + dir.str() + "': not a file"},
        {device, DocumentVerifier(), "': not a file"},
        {path, small,
         ": " + std::to_string(PumpDocument().size()) +
             " bytes, more than the limit of 1000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const VerifyReport report = c.verifier.VerifyFile(c.path);
        // Exactly one problem: once the file is refused, nothing of its content is reported.
        ASSERT_EQ(report.problems.size(), 1u) << Lines(report);
        EXPECT_NE(report.problems[0].message.find(c.problem), std::string::npos)
            << report.problems[0].message;
    }
    // The same file passes with the default limit, so it was the limit of 1000 bytes that refused
    // it above.
    EXPECT_TRUE(DocumentVerifier().VerifyFile(path).ok());
}

TEST(DocumentVerifier, GivesEachProblemAsOneLineOfJson) {
    const VerifyProblem problem{12, "/TALVXML/File[2]", "Name 'a\"b\\c' \x01 \xFF\xC3\xA9"};
    EXPECT_EQ(problem.ToJson("out/\"x\".xml"),
              "{\"file\":\"out/\\\"x\\\".xml\",\"line\":12,\"path\":\"/TALVXML/File[2]\","
              "\"message\":\"Name 'a\\\"b\\\\c' \\u0001 \\ufffd\xC3\xA9\"}");
    const VerifyProblem whole{0, "", "whole"};
    EXPECT_EQ(whole.ToJson("d"),
              "{\"file\":\"d\",\"line\":null,\"path\":\"\",\"message\":\"whole\"}");
}

TEST(DocumentVerifier, ChecksACatalogInNameOrder) {
    TempDir out, in;
    // c: good; a: damaged; b: no document; d: good but its component folder differs.
    for (const char* name : {"a", "c", "d"}) {
        std::filesystem::create_directories(in.path() / name);
        std::filesystem::create_directories(out.path() / name);
        for (const auto& entry : std::filesystem::directory_iterator(kPump)) {
            std::filesystem::copy(entry.path(), in.path() / name / entry.path().filename());
        }
        // The three documents are good at this point. The damage follows afterwards, to the
        // document of a and to the component folder of d.
        Convert(in.path() / name, out.path() / name);
    }
    // This folder is made last but has to be reported second, so the order of creation cannot pass
    // for the order of names. It gets no component folder either, and is still reported with the
    // path where one would be.
    out.Mkdir("b");
    out.Write("a/TALVXML.xml", ReplaceAll(ReadFile(out.path() / "a/TALVXML.xml"),
                                          "<Maturity>RELEASED<", "<Maturity>DRAFT<"));
    // Removed after the conversion: the document still has 4 Products and 4 Files, while the
    // folder would now give fewer. The document is good in itself, and only the comparison with
    // the folder shows the difference.
    std::filesystem::remove(in.path() / "d/shaft.shape3d");
    // With three jobs the documents can be finished in any order, but the callback must still get
    // them by name, with the same contents as with one job.
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        std::vector<std::string> seen;
        std::string problems;
        // The callback changes `seen` and `problems` without a lock, so the test depends on its
        // calls coming one after the other, also with several jobs. The return value is the number
        // of documents with problems, here a, b and d.
        const std::size_t failed = DocumentVerifier().VerifyCatalog(
            out.str(), in.str(), jobs, [&](const talvxml::CatalogDocument& document) {
                seen.push_back(document.name);
                EXPECT_EQ(document.document,
                          Joined(Joined(out.str(), document.name), "TALVXML.xml"));
                EXPECT_EQ(document.inputFolder, Joined(in.str(), document.name));
                problems += document.name + ": " + Lines(document.report);
            });
        EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d"}));
        EXPECT_EQ(failed, 3u) << problems;
        EXPECT_NE(problems.find("a: line 15, /TALVXML/ProductStructure/Product[1]/Maturity"),
                  std::string::npos)
            << problems;
        EXPECT_NE(problems.find("b: cannot read the document"), std::string::npos) << problems;
        // c adds its name and no lines, so the text of d follows directly. This is the check that
        // c has no problem at all.
        EXPECT_NE(problems.find("c: d: "), std::string::npos) << problems;
        EXPECT_NE(problems.find("the document has 4 Products and 4 Files; the conversion of"),
                  std::string::npos)
            << problems;
    }
    std::size_t calls = 0;
    // A catalog that cannot be listed counts as one failure and is handed to the callback like a
    // document, so a caller that only looks at the callback or only at the count notices it either
    // way.
    EXPECT_EQ(DocumentVerifier().VerifyCatalog(
                  out.str() + "/none", "", 2,
                  [&](const talvxml::CatalogDocument& document) {
                      ++calls;
                      EXPECT_NE(Lines(document.report).find("cannot list the catalog"),
                                std::string::npos);
                  }),
              1u);
    // The expectation inside the callback would pass unnoticed if the callback were never called.
    EXPECT_EQ(calls, 1u);
}

TEST(DocumentVerifier, TheBuiltInSchemaIsTheConfiguredOne) {
    const std::string installed = ReadFile(std::string(TALVXML_BINARY_DIR) + "/schema/TALVXML.xsd");
    ASSERT_FALSE(installed.empty());
    // Compared byte for byte: the schema in the program and the file from the build folder must be
    // the same, or the verifier and an importer using the file would judge by different rules.
    EXPECT_EQ(DocumentVerifier::SchemaText(), installed);
    EXPECT_NE(
        installed.find(std::string("targetNamespace=\"") + talvxml::settings::kNamespace + "\""),
        std::string::npos);
    // The checker validates without the identity constraints, which it checks itself.
    const std::string_view streaming = talvxml::verify::StreamingSchemaText();
    for (const char* constraint : {"<xs:key ", "<xs:keyref ", "<xs:unique "}) {
        EXPECT_NE(installed.find(constraint), std::string::npos) << constraint;
        EXPECT_EQ(streaming.find(constraint), std::string::npos) << constraint;
    }
    // An empty or badly cut text would also lack the constraints. That a type is still there shows
    // that the rest of the schema was kept.
    EXPECT_NE(streaming.find("<xs:complexType name=\"Rep3DAggrType\">"), std::string::npos);
}

} // namespace
