// FolderComparison: with its component folder, a document passes only when it is what converting
// the folder gives, but for the numbering of a builder's later run; each kind of mismatch is
// reported at its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "DocumentVerifier.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using talvxml::DocumentVerifier;
using talvxml::VerifyProblem;
using talvxml::VerifyReport;
using talvxml::test::Convert;
using talvxml::test::LineOf;
using talvxml::test::ReadFile;
using talvxml::test::TempDir;
using talvxml::test::WriteFile;

// This folder belongs to the source tree and is shared by the tests, so each test copies it to a
// temporary folder before it converts or changes anything.
const fs::path kPump = fs::path(TALVXML_SOURCE_DIR) / "examples/pump";

// Used as the failure text of the checks below, so that a failed test shows what the verifier did
// report.
std::string Lines(const VerifyReport& report) {
    return talvxml::test::ProblemLines(report.problems);
}

// Changes the first occurrence only. The assertion needs a function that returns void, and when it
// fails it leaves this helper alone: the caller goes on with the text unchanged, though the test
// is already marked as failed.
void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// A change to the example's folder after its conversion, or to the document, and what it gives.
struct Mismatch {
    // Also the last part of the test's name, so it must be unique in the list and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    std::function<void(const fs::path& folder)> changeFolder;  // may be null
    std::function<void(std::string& document)> changeDocument; // may be null
    std::string problem; // a part of one problem; "" when the document still matches
    std::string at;      // the text of the document on whose line it stands; "" for none
};

// GoogleTest finds this by argument lookup and prints the case's name with it; without it, a
// failure would show the struct as raw bytes.
void PrintTo(const Mismatch& m, std::ostream* os) {
    *os << m.name;
}

// The fixture holds nothing, as each case makes its own folders and its own verifier and so cannot
// disturb another.
class FolderComparison : public testing::TestWithParam<Mismatch> {};

// The conversion comes first and the changes after it. A change to the folder therefore leaves the
// document describing the old state, and a change to the document leaves the folder as it was
// converted; either way the two part in one known place.
TEST_P(FolderComparison, FindsWhatDiffersFromTheFoldersConversion) {
    const Mismatch& m = GetParam();
    TempDir in, out;
    fs::copy(kPump, in.path(), fs::copy_options::recursive);
    std::string document = Convert(in.path(), out.path()).document;
    ASSERT_FALSE(document.empty());
    const std::string original = document;
    if (m.changeFolder) m.changeFolder(in.path());
    if (m.changeDocument) m.changeDocument(document);
    // Written to the output folder, so that the document is not itself one of the entries of the
    // folder it is compared with.
    const fs::path path = out.Write("TALVXML.xml", document);

    DocumentVerifier verifier;
    verifier.SetInputFolder(in.str());
    const VerifyReport report = verifier.VerifyFile(path.string());
    // For a case that names no problem the whole report has to be empty of problems, not just of a
    // certain message.
    if (m.problem.empty()) {
        EXPECT_TRUE(report.ok()) << Lines(report);
        return;
    }
    // One change may cause several problems, so the first one that contains the expected text is
    // taken and the others are left alone.
    const auto found = std::find_if(
        report.problems.begin(), report.problems.end(),
        [&](const VerifyProblem& p) { return p.message.find(m.problem) != std::string::npos; });
    ASSERT_NE(found, report.problems.end()) << Lines(report);
    // The line is looked up in the document after its change, since that is the text the verifier
    // read.
    if (!m.at.empty()) {
        EXPECT_EQ(found->line, LineOf(document, m.at)) << found->ToString();
    }
}

// The expected texts stop at "conversion of" because the rest of the message depends on the
// temporary folder. Where a part is removed or added, the document keeps its 4 Products and 4
// Files while the folder now gives another number; that concerns no single element, so no line is
// expected.
INSTANTIATE_TEST_SUITE_P(
    Mismatches, FolderComparison,
    testing::Values(
        Mismatch{"Unchanged", nullptr, nullptr, "", ""},
        Mismatch{"APartRemoved",
                 [](const fs::path& folder) { fs::remove(folder / "shaft.shape3d"); }, nullptr,
                 "the document has 4 Products and 4 Files; the conversion of", ""},
        Mismatch{"APartAdded",
                 [](const fs::path& folder) { WriteFile(folder / "valve.shape3d", "valve"); },
                 nullptr, "the document has 4 Products and 4 Files; the conversion of", ""},
        Mismatch{"AnAssemblyAdded",
                 [](const fs::path& folder) { WriteFile(folder / "zpump.product", ""); }, nullptr,
                 "SourceObjectRef 'ID_2' differs from the conversion of", ""},
        Mismatch{"ReferencesSwapped", nullptr,
                 [](std::string& d) {
                     // The swap goes through ID_File_X. Changing 4 to 5 directly would leave two
                     // references that read ID_File_5, and Replace, which takes the first match,
                     // could not tell the old one from the new.
                     Replace(d, "<FileRef>ID_File_4</FileRef>", "<FileRef>ID_File_X</FileRef>");
                     Replace(d, "<FileRef>ID_File_5</FileRef>", "<FileRef>ID_File_4</FileRef>");
                     Replace(d, "<FileRef>ID_File_X</FileRef>", "<FileRef>ID_File_5</FileRef>");
                 },
                 "FileRef 'ID_File_5' differs from the conversion of",
                 "<FileRef>ID_File_5</FileRef>"},
        Mismatch{"FilesSwapped", nullptr,
                 [](std::string& d) {
                     // The same three-step swap, for File names. The extension in the search text
                     // keeps the Products out of it, as their names are written without one, such
                     // as "impeller".
                     Replace(d, "<Name>housing.shape3d</Name>", "<Name>X</Name>");
                     Replace(d, "<Name>impeller.shape3d</Name>", "<Name>housing.shape3d</Name>");
                     Replace(d, "<Name>X</Name>", "<Name>impeller.shape3d</Name>");
                 },
                 "Name 'impeller.shape3d' differs from the conversion of",
                 "<Name>impeller.shape3d</Name>"},
        Mismatch{"APartRenamed",
                 [](const fs::path& folder) {
                     // The number of parts stays the same, so the mismatch has to be found in the
                     // names and not in the counts.
                     fs::rename(folder / "impeller.shape3d", folder / "impellor.shape3d");
                 },
                 nullptr, "Name 'impeller' differs from the conversion of",
                 "<Name>impeller</Name>"},
        Mismatch{"AFormatChanged",
                 [](const fs::path& folder) {
                     // The Product's name "shaft" is the same before and after, as it has no
                     // extension; the first name to differ is the File's, which carries it.
                     fs::rename(folder / "shaft.shape3d", folder / "shaft.stp");
                 },
                 nullptr, "Name 'shaft.shape3d' differs from the conversion of",
                 "<Name>shaft.shape3d</Name>"},
        Mismatch{"TheDescriptionChanged",
                 [](const fs::path& folder) {
                     // The metadata file is changed only after the conversion, so the message
                     // quotes the old "40 mm outlet" from the document, while the folder now gives
                     // 50 mm.
                     std::string csv = ReadFile(folder / "pump.csv");
                     Replace(csv, "40 mm outlet", "50 mm outlet");
                     WriteFile(folder / "pump.csv", csv);
                 },
                 nullptr,
                 "Description 'Single-stage centrifugal pump, 40 mm outlet' differs from the "
                 "conversion of",
                 "<Description>"},
        Mismatch{"TheModificationTimeChanged",
                 [](const fs::path& folder) {
                     // The value is in seconds since 1970: 1718600000 is 2024-06-17T04:53:20Z, the
                     // time the message quotes. The folder now says 04:53:21, so a difference of a
                     // single second has to be noticed.
                     std::string csv = ReadFile(folder / "pump.csv");
                     Replace(csv, "1718600000", "1718600001");
                     WriteFile(folder / "pump.csv", csv);
                 },
                 nullptr, "TimeModified '2024-06-17T04:53:20.0Z' differs from the conversion of",
                 "<TimeModified>"},
        Mismatch{"TheComponentsNameChanged",
                 [](const fs::path& folder) {
                     // This name comes from the metadata and not from a file name, so no file has
                     // to be renamed to make it differ.
                     std::string csv = ReadFile(folder / "pump.csv");
                     Replace(csv, "Centrifugal pump CP-40", "Centrifugal pump CP-50");
                     WriteFile(folder / "pump.csv", csv);
                 },
                 nullptr, "Name 'Centrifugal pump CP-40' differs from the conversion of",
                 "<Name>Centrifugal pump CP-40</Name>"},
        Mismatch{"TheUniqueIdentifierChanged",
                 [](const fs::path& folder) {
                     std::string csv = ReadFile(folder / "pump.csv");
                     Replace(csv, "vq://CP40-2291", "vq://CP40-2292");
                     WriteFile(folder / "pump.csv", csv);
                 },
                 nullptr, "ID 'Vostr_CP40-2291_0' differs from the conversion of",
                 "<ID>Vostr_CP40-2291_0</ID>"},
        Mismatch{"TheCreationTimeChanged",
                 [](const fs::path& folder) {
                     // 1718000000 is 2024-06-10T06:13:20Z. Unlike the cases above, this difference
                     // is reported against "the metadata of" the folder, and at the line of the
                     // attribute that names the value.
                     std::string csv = ReadFile(folder / "pump.csv");
                     Replace(csv, "1718000000", "1718000001");
                     WriteFile(folder / "pump.csv", csv);
                 },
                 nullptr, "TimeCreated '2024-06-10T06:13:20.0Z' differs from the metadata of",
                 "name=\"TimeCreated\""},
        Mismatch{"AnElementLeftOut", nullptr,
                 [](std::string& d) { Replace(d, "<Owned>ID_0</Owned>\n", ""); },
                 "FileRef stands where the conversion of", "<FileRef>ID_File_4</FileRef>"},
        Mismatch{"ANameComposedOtherwise",
                 // "impell\xC3\xA9r" in the document; "e" and a combining acute in the folder
                 [](const fs::path& folder) {
                     // Both spellings look the same on screen, so the message has to show bytes.
                     // "impell" fills bytes 1 to 6 in both; from byte 7 on the document has c3 a9
                     // for the accented letter, and the folder has 65 cc 81.
                     fs::rename(folder / "impeller.shape3d",
                                folder / talvxml::PathFromUtf8("impelle\xCC\x81r.shape3d"));
                 },
                 [](std::string& d) {
                     // Each occurrence has to change, which Replace would not do. The search may
                     // start again at the same place, because the new text no longer contains
                     // "impeller" and the loop cannot find it twice.
                     for (std::size_t at = 0; (at = d.find("impeller", at)) != std::string::npos;) {
                         d.replace(at, 8, "impell\xC3\xA9r");
                     }
                 },
                 "; they differ from byte 7 on: 'c3 a9 72' here, '65 cc 81 72' there",
                 "<Name>impell\xC3\xA9r</Name>"},
        Mismatch{
            "ANoteAdded",
            [](const fs::path& folder) { WriteFile(folder / "more.txt", "notes are no files"); },
            nullptr, "", ""}),
    [](const testing::TestParamInfo<Mismatch>& param) { return std::string(param.param.name); });

// A builder goes on counting from one conversion to the next. The first run uses 8 numbers, 0 to
// 7, for its 4 Products and 4 Files, so in the second run ID_0 becomes ID_8 and ID_File_4 becomes
// ID_File_12. The same shift of 8 throughout is accepted.
TEST(FolderComparison, AcceptsTheNumbersOfABuildersLaterRun) {
    TempDir in, out;
    fs::copy(kPump, in.path(), fs::copy_options::recursive);
    TALVXMLBuilder builder;
    Convert(builder, in.path(), out.path());
    const std::string later = Convert(builder, in.path(), out.path()).document;
    // Makes sure the numbers really moved; otherwise the check below would pass without testing a
    // shift at all.
    ASSERT_NE(later.find("<Product id=\"ID_8\">"), std::string::npos);
    DocumentVerifier verifier;
    verifier.SetInputFolder(in.str());
    const VerifyReport report = verifier.Verify(later);
    EXPECT_TRUE(report.ok()) << Lines(report);

    // A shift in one place only is a difference.
    std::string shifted = later;
    // The rest of the document is shifted by 8, and this reference now by 9, so it points to
    // another File than in the conversion.
    Replace(shifted, "<FileRef>ID_File_12</FileRef>", "<FileRef>ID_File_13</FileRef>");
    EXPECT_NE(
        Lines(verifier.Verify(shifted)).find("FileRef 'ID_File_13' differs from the conversion of"),
        std::string::npos);
}

// Here the input and the output folder are the same, so the document lies among the files it is
// compared with and must not count as a difference itself.
TEST(FolderComparison, ADocumentInItsOwnFolderIsComparedWithoutItself) {
    TempDir in;
    fs::copy(kPump, in.path(), fs::copy_options::recursive);
    const std::string document = Convert(in.path(), in.path()).document;
    ASSERT_FALSE(document.empty());
    DocumentVerifier verifier;
    verifier.SetInputFolder(in.str());
    // The path is handed over instead of the text, as only a path can tell the verifier which
    // entry of the folder is the document.
    const VerifyReport report = verifier.VerifyFile((in.path() / "TALVXML.xml").string());
    EXPECT_TRUE(report.ok()) << Lines(report);
}

// Neither the folder nor the file name of these links matches the document's own path, so
// comparing paths as text would not show that they lead to the same file.
TEST(FolderComparison, TheFoldersOwnDocumentReachedByAnotherNameIsComparedWithoutItself) {
    TempDir in, elsewhere;
    fs::copy(kPump, in.path(), fs::copy_options::recursive);
    ASSERT_FALSE(Convert(in.path(), in.path()).document.empty());
    std::vector<std::string> names = {"hard.xml"};
    // Both temporary folders must lie on one file system for a hard link. This form throws on
    // failure, so the test cannot pass without having tried this name.
    fs::create_hard_link(in.path() / "TALVXML.xml", elsewhere.path() / "hard.xml");
    std::error_code error;
    // This form reports the failure in `error` instead of throwing, so that each platform can
    // decide below whether it may go on without the link.
    fs::create_symlink(in.path() / "TALVXML.xml", elsewhere.path() / "link.xml", error);
#ifdef _WIN32
    // A link on NTFS needs a right (or developer mode) that tests need not have; Wine makes none.
    if (error) std::printf("no symbolic link can be made here; the hard link only\n");
#else
    ASSERT_FALSE(error) << error.message();
#endif
    // Only a link that was really made is tested; the hard link is in the list in any case.
    if (!error) names.emplace_back("link.xml");
    DocumentVerifier verifier;
    verifier.SetInputFolder(in.str());
    for (const std::string& name : names) {
        const VerifyReport report =
            verifier.VerifyFile(talvxml::Utf8FromPath(elsewhere.path() / name));
        EXPECT_TRUE(report.ok()) << name << "\n" << Lines(report);
    }
}

// A folder whose conversion names another file than the folder holds, or carries another text:
// the document is that conversion's, but an importer would not find what it names.
TEST(FolderComparison, AFolderWhoseDocumentCannotNameItsFilesIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: Windows names are UTF-16, never bytes that are not UTF-8, and "
                    "hold no control characters";
#endif
    // E9 announces a UTF-8 sequence of three bytes, but "f" cannot continue one, so the first name
    // is not UTF-8. The second is valid UTF-8, but XML 1.0 allows no character 01. The literals
    // are split because "f" is a hexadecimal digit and would otherwise be read as part of the
    // escape.
    for (const std::string& name :
         {std::string("sh\xE9") + "ft.shape3d", std::string("sh\x01") + "ft.shape3d"}) {
        // The names hold bytes that a terminal or a log may not show, so they are made printable
        // for the failure message.
        SCOPED_TRACE(talvxml::PrintableText(name));
        TempDir in, out;
        fs::copy(kPump, in.path(), fs::copy_options::recursive);
        fs::rename(in.path() / "shaft.shape3d", in.path() / name);
        const std::string document = Convert(in.path(), out.path()).document;
        // The conversion itself still gives a document for such a name; it is the verifier that
        // has to refuse it.
        ASSERT_FALSE(document.empty());
        DocumentVerifier verifier;
        verifier.SetInputFolder(in.str());
        const std::string lines = Lines(verifier.Verify(document));
        EXPECT_NE(lines.find("has a cause an importer rejects its document for"), std::string::npos)
            << lines;
    }
}

TEST(FolderComparison, AFolderThatCannotBeConvertedIsOneProblem) {
    TempDir dir;
    DocumentVerifier verifier;
    // A name inside a fresh temporary folder that nothing creates, so the folder is sure to be
    // missing.
    verifier.SetInputFolder(dir.str() + "/gone");
    const VerifyReport report =
        verifier.Verify(ReadFile(fs::path(TALVXML_SOURCE_DIR) / "docs/example/TALVXML.xml"));
    // Exactly one problem: a folder that cannot be listed must not bring a further report for each
    // element that has nothing to be compared with. The test stops here on any other number, as
    // the next check reads the first entry.
    ASSERT_EQ(report.problems.size(), 1u) << Lines(report);
    EXPECT_NE(
        report.problems[0].message.find("the integrity key cannot be checked: cannot list folder"),
        std::string::npos);
}

} // namespace
