// DocumentVerifier: good documents pass; each kind of damage is one clear line at its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "BuildSettings.h"
#include "DocumentVerifier.h"
#include "TestSupport.h"

namespace {

using talvxml::DocumentVerifier;
using talvxml::VerifyProblem;
using talvxml::VerifyReport;
using talvxml::test::Convert;
using talvxml::test::ReadFile;
using talvxml::test::TempDir;

const std::string kPump = std::string(TALVXML_SOURCE_DIR) + "/examples/pump";

// The bundled example's document, converted once.
const std::string& PumpDocument() {
    static const std::string document = [] {
        TempDir out;
        return Convert(kPump, out.path()).document;
    }();
    return document;
}

// The example's files in `folder`.
void CopyExample(const TempDir& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(kPump)) {
        std::filesystem::copy(entry.path(), folder.path() / entry.path().filename());
    }
}

VerifyReport Verify(const std::string& document, const std::string& input = "") {
    DocumentVerifier verifier;
    verifier.SetInputFolder(input);
    return verifier.Verify(document);
}

std::string Lines(const VerifyReport& report) {
    std::string lines;
    for (const VerifyProblem& p : report.problems) lines += p.ToString() + "\n";
    return lines;
}

TEST(DocumentVerifier, AcceptsTheExampleAndSaysHowTheKeyWasChecked) {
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

// One change to the example's document and the problem it must give.
struct Damage {
    std::string what;
    std::string from;    // the first occurrence of this text...
    std::string to;      // ...becomes this
    std::string problem; // a part of the problem's message
    std::string path;    // where the problem is reported ("" for the whole document)
    bool atChange;       // the problem's line is the line of the change
};

// The 1-based line on which `text` first occurs in `document`.
long LineOf(const std::string& document, const std::string& text) {
    const std::size_t at = document.find(text);
    return at == std::string::npos
               ? 0
               : 1 + std::count(document.begin(), document.begin() + static_cast<long>(at), '\n');
}

TEST(DocumentVerifier, RejectsEveryKindOfDamageWithALineThatSaysWhere) {
    const std::string& good = PumpDocument();
    const std::string key =
        talvxml::test::XmlDocument(good).Eval("string(//t:Info[@name='IntegrityKey']/@value)");
    ASSERT_EQ(key.size(), 64u);
    std::string upperKey = key;
    std::transform(upperKey.begin(), upperKey.end(), upperKey.begin(), [](char c) {
        return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    const std::string otherKey = (key[0] == '0' ? "1" : "0") + key.substr(1);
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
        {"not well-formed", "</Description>", "</Descr>",
         "not well-formed XML: Opening and ending tag mismatch: Description", "", true},
        {"a document type declaration", "<TALVXML ", "<!DOCTYPE TALVXML []>\n<TALVXML ",
         "the document has a document type declaration; the format has none", "", false},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::string document = good;
        const std::size_t at = document.find(d.from);
        ASSERT_NE(at, std::string::npos) << d.from;
        document.replace(at, d.from.size(), d.to);
        const VerifyReport report = Verify(document);
        const auto found = std::find_if(
            report.problems.begin(), report.problems.end(),
            [&](const VerifyProblem& p) { return p.message.find(d.problem) != std::string::npos; });
        ASSERT_NE(found, report.problems.end()) << Lines(report);
        EXPECT_EQ(found->path, d.path);
        if (d.atChange) {
            EXPECT_EQ(found->line, LineOf(good, d.from)) << found->ToString();
        } else if (!d.path.empty()) {
            EXPECT_GT(found->line, 0) << found->ToString();
        }
        EXPECT_EQ(Lines(report).find(talvxml::settings::kIntegrityConstant), std::string::npos)
            << "the integrity constant is never printed";
    }
}

TEST(DocumentVerifier, ChecksTheKeyAgainstTheInputFoldersMetadata) {
    const std::string metadata = ReadFile(kPump + "/pump.csv");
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
        CopyExample(in);
        std::string changed = metadata;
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
    TempDir missing;
    const VerifyReport report = Verify(PumpDocument(), missing.str() + "/gone");
    EXPECT_NE(Lines(report).find("the integrity key cannot be checked: cannot list folder"),
              std::string::npos)
        << Lines(report);
}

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

TEST(DocumentVerifier, AFileThatCannotBeReadIsOneProblem) {
    TempDir dir;
    const VerifyReport report = DocumentVerifier().VerifyFile(dir.str() + "/TALVXML.xml");
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].message.find("cannot read the document"), std::string::npos);
    dir.Write("TALVXML.xml", PumpDocument());
    EXPECT_TRUE(DocumentVerifier().VerifyFile(dir.str() + "/TALVXML.xml").ok());
}

TEST(DocumentVerifier, TheBuiltInSchemaIsTheConfiguredOne) {
    const std::string installed = ReadFile(std::string(TALVXML_BINARY_DIR) + "/schema/TALVXML.xsd");
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(DocumentVerifier::SchemaText(), installed);
    EXPECT_NE(
        installed.find(std::string("targetNamespace=\"") + talvxml::settings::kNamespace + "\""),
        std::string::npos);
}

} // namespace
