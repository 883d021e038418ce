// The directory lister: regular files only, in byte order of the names, failures by status.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "FaultSupport.h"
#include "InputFile.h"
#include "MetadataReader.h"
#include "OXEListDirectory.h"
#include "OXEStatus.h"
#include "TestSupport.h"
#include "Utf8.h"

namespace {

namespace fs = std::filesystem;
using talvxml::test::TempDir;

// The narrow names the lister gave, in list order.
std::vector<std::string> NarrowNames(const OXEListValOXEUnicodeString& list) {
    std::vector<std::string> names;
    for (int i = 1; i <= list.Size(); ++i) names.emplace_back(list[i].ConvertToChar());
    return names;
}

TEST(OXEListDirectory, ListsRegularFilesAndLinksToThemOnly) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: FIFOs and POSIX links (Win32FileSystemTest has the NTFS rows)";
#else
    TempDir dir;
    // Holds a link target outside the listed folder, to show that only the place of the link
    // matters: link-outside.shape3d is expected, outside.shape3d is not.
    TempDir elsewhere;
    dir.Write("pump.product", "assembly");
    dir.Write(".hidden.shape3d", "part");
    dir.Write("empty.csv");
    dir.Mkdir("sub.folder");
    // Would show up as inner.shape3d if the lister went down into subfolders.
    dir.Write("sub.folder/inner.shape3d", "not listed");
    fs::create_symlink(dir.path() / "pump.product", dir.path() / "link-to-file.shape3d");
    fs::create_symlink(elsewhere.Write("outside.shape3d", "x"),
                       dir.path() / "link-outside.shape3d");
    fs::create_symlink(dir.path() / "link-to-file.shape3d", dir.path() / "link-to-link.shape3d");
    fs::create_directory_symlink(dir.path() / "sub.folder", dir.path() / "link-to-folder");
    fs::create_symlink(dir.path() / "missing", dir.path() / "broken.shape3d");
    // Each link points at the other, so neither can be resolved. The first can be made while
    // loop-b does not exist yet, because creating a symlink does not check its target.
    fs::create_symlink(dir.path() / "loop-b", dir.path() / "loop-a");
    fs::create_symlink(dir.path() / "loop-a", dir.path() / "loop-b");
    // Named like a data file but not a regular one. Opening a FIFO to read can block until a
    // writer comes, so its type has to be found without opening it.
    ASSERT_EQ(mkfifo((dir.path() / "pipe.csv").c_str(), 0600), 0);

    OXEListValOXEUnicodeString list;
    ASSERT_GE(OXEListDirectory(OXEUnicodeString(dir.str()), list), 0);
    // '.' (0x2E) sorts before the letters, and link-outside comes before link-to-file because 'o'
    // is less than 't' at the first byte that differs.
    EXPECT_EQ(
        NarrowNames(list),
        (std::vector<std::string>{".hidden.shape3d", "empty.csv", "link-outside.shape3d",
                                  "link-to-file.shape3d", "link-to-link.shape3d", "pump.product"}));
#endif
}

TEST(OXEListDirectory, SortsByTheBytesOfTheNames) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: names that are not UTF-8 (Win32FileSystemTest sorts UTF-16 names)";
#else
    TempDir dir;
    // Written in an order unlike the expected one, so that creation order does not pass it.
    const std::vector<std::string> created = {
        "\xE9t\xE9.csv", // Windows-1252 é: byte 0xE9
        "~tilde",
        "\xC3\xA9t\xC3\xA9.csv", // UTF-8 é: bytes 0xC3 0xA9
        "alpha.shape3d",
        "Zeta.shape3d",
        "_under",
        "Alpha.shape3d",
        "a",
        "10.prt",
        "9.prt",
        "a b",
        "ab",
    };
    for (const std::string& name : created) dir.Write(name, "x");

    OXEListValOXEUnicodeString list;
    ASSERT_GE(OXEListDirectory(OXEUnicodeString(dir.str()), list), 0);
    // Bytes compare as unsigned values, with no number or language rules: '1' before '9' puts
    // 10.prt before 9.prt, capitals come before '_' and '_' before small letters, "a" before the
    // longer "a b", and 0xC3 before 0xE9. Signed chars would put the last two names first.
    EXPECT_EQ(NarrowNames(list),
              (std::vector<std::string>{"10.prt", "9.prt", "Alpha.shape3d", "Zeta.shape3d",
                                        "_under", "a", "a b", "ab", "alpha.shape3d", "~tilde",
                                        "\xC3\xA9t\xC3\xA9.csv", "\xE9t\xE9.csv"}));
    // The entries are bare names; text is UTF-8 whatever bytes the name has.
    for (int i = 1; i <= list.Size(); ++i) {
        EXPECT_TRUE(talvxml::IsValidUtf8(list[i].View()));
        EXPECT_EQ(std::string(list[i].View()).find('/'), std::string::npos);
    }
    // The file's name is the bytes E9 74 E9, but its text is the UTF-8 form. The order above is
    // therefore checked on the narrow names, which keep the folder's bytes.
    EXPECT_EQ(list[12].View(), "\xC3\xA9t\xC3\xA9.csv");
#endif
}

TEST(OXEListDirectory, AnEmptyFolderGivesAnEmptyList) {
    TempDir dir;
    // The folder has an entry, but not one to list. The status must still report success, since a
    // failed listing leaves an empty list too.
    dir.Mkdir("only-a-folder");
    OXEListValOXEUnicodeString list;
    EXPECT_GE(OXEListDirectory(OXEUnicodeString(dir.str()), list), 0);
    EXPECT_EQ(list.Size(), 0);
}

TEST(OXEListDirectory, ATrailingSeparatorOrALinkToTheFolderListsTheSame) {
    TempDir dir;
    dir.Write("b.shape3d");
    dir.Write("a.product");
    std::vector<std::string> folders = {dir.str() + "/", dir.str() + talvxml::kFolderSeparator};
#ifndef _WIN32 // a folder link on NTFS needs a right that tests do not have
    TempDir links;
    // The link stands in a folder of its own, so the listed folder has the same two files for each
    // spelling.
    fs::create_directory_symlink(dir.path(), links.path() / "component");
    folders.push_back((links.path() / "component").string());
#endif
    for (const std::string& folder : folders) {
        OXEListValOXEUnicodeString list;
        ASSERT_GE(OXEListDirectory(OXEUnicodeString(folder), list), 0) << folder;
        EXPECT_EQ(NarrowNames(list), (std::vector<std::string>{"a.product", "b.shape3d"}))
            << folder;
    }
}

// Listing `folder` fails: negative status, empty list, and the reason names the folder.
void ExpectListingFails(const std::string& folder) {
    // Clears the text of earlier calls, so that the search below cannot match an old message.
    OXESetLastErrorText("");
    OXEListValOXEUnicodeString list;
    EXPECT_LT(OXEListDirectory(OXEUnicodeString(folder), list), 0);
    EXPECT_EQ(list.Size(), 0);
    // An empty folder name is found at position 0 of any text, so for that case the status and the
    // empty list carry the check.
    EXPECT_NE(OXEGetLastErrorText().find(folder), std::string::npos) << OXEGetLastErrorText();
}

TEST(OXEListDirectory, FailsWithANegativeStatusThatNamesThePath) {
    TempDir dir;
    const fs::path file = dir.Write("plain.csv", "not a folder");
    struct Case {
        const char* what;
        std::string folder;
    };
    std::vector<Case> cases = {
        {"missing folder", (dir.path() / "no-such-folder").string()},
        {"missing parent", (dir.path() / "no/such/folder").string()},
        {"a file, not a folder", file.string()},
        {"an empty name", ""},
    };
#ifndef _WIN32 // a link on NTFS needs a right that tests do not have
    fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
    cases.push_back({"a broken link", (dir.path() / "dangling").string()});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectListingFails(c.folder);
    }
}

TEST(OXEListDirectory, FailsOnAFolderThatCannotBeRead) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: folder permissions (chmod) and giving up root's rights";
#else
    TempDir dir;
    const fs::path locked = dir.Mkdir("locked");
    dir.Write("locked/pump.product");
    // Comes after the write into the folder, which needs the rights taken away here, and before
    // the rights to change the mode are given up.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // Declared after dir and so destroyed before it: dir's destructor runs when this object is
    // already gone.
    const talvxml::test::ActAsNobody unprivileged; // root reads any folder
    if (!talvxml::test::ActAsNobody::PermissionsApply())
        GTEST_SKIP() << "cannot give up root's rights";
    ExpectListingFails(locked.string());
#endif
}

// A listing into lists by a grouping of the names: each name in the list its group names, or in
// none, each list in byte order; the same names as OXEListDirectory gives, in the same order.
TEST(InputFolder, ListsEachNameIntoItsGroupInByteOrder) {
    TempDir dir;
    for (const char* name : {"b.csv", "pump.product", "a.shape3d", "Z.csv", "read.txt", "c.txt"}) {
        dir.Write(name);
    }
    talvxml::InputFolder folder;
    OXEListValOXEUnicodeString kept, metadata;
    kept.Append(OXEUnicodeString("was there before"));
    OXEListValOXEUnicodeString* const lists[] = {&kept, &metadata};
    const auto group = [](std::string_view name) {
        return name.ends_with("csv") ? 1 : name.ends_with("txt") ? -1 : 0;
    };
    ASSERT_EQ(folder.List(OXEUnicodeString(dir.str()), group, lists), OXE_OK);
    EXPECT_EQ(NarrowNames(kept),
              (std::vector<std::string>{"was there before", "a.shape3d", "pump.product"}));
    EXPECT_EQ(NarrowNames(metadata), (std::vector<std::string>{"Z.csv", "b.csv"}));
}

// An entry is opened in the folder that was listed: as the listing gave it, whatever is
// renamed after the listing (on POSIX through the folder's descriptor; on Windows by the path
// the folder was listed by, so there a renamed folder's entries are gone).
TEST(InputFolder, OpensTheEntriesOfTheFolderThatWasListed) {
    TempDir dir;
    const fs::path listed = dir.Mkdir("listed");
    dir.Write("listed/meta.csv", "\"Name\";\"listed\"\n");
    talvxml::InputFolder folder;
    OXEListValOXEUnicodeString entries;
    OXEListValOXEUnicodeString* const lists[] = {&entries};
    ASSERT_EQ(folder.List(OXEUnicodeString(talvxml::test::Utf8(listed)), nullptr, lists), OXE_OK);
    ASSERT_EQ(entries.Size(), 1);

    InputFile file;
    std::error_code error;
    ASSERT_EQ(folder.OpenEntry(file, "meta.csv", error), InputFile::Opened::kRegularFile);
    char bytes[64];
    EXPECT_EQ(file.Read(bytes, sizeof bytes, error), 16);
    EXPECT_EQ(folder.OpenEntry(file, "gone.csv", error), InputFile::Opened::kCannotOpen);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
#ifndef _WIN32
    // Another folder put in its place by name: the entry read is still the listed folder's.
    fs::rename(listed, dir.path() / "moved");
    dir.Mkdir("listed");
    dir.Write("listed/meta.csv", "\"Name\";\"another folder's\"\n");
    InputFile again;
    ASSERT_EQ(folder.OpenEntry(again, "meta.csv", error), InputFile::Opened::kRegularFile);
    EXPECT_EQ(again.Size(), 16U);
#endif
}

} // namespace
