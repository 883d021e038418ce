// The batch's folders held open (cli/system/OpenFolder.h): where a path lies, the folders made in
// one, the files made and opened there, and what a descriptor opened on one of them is.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/FileSystem.h"
#include "system/OpenFolder.h"

namespace talvxml::cli {
namespace {

using talvxml::test::Joined;
using talvxml::test::TempDir;

TEST(OpenFolder, LocatesAPathAsFarAsItExists) {
    TempDir dir;
    std::string error;
    const std::optional<Located> located =
        OpenFolder::Locate(Joined(Joined(Joined(dir.str(), "a"), "b"), "report.jsonl"), error);
    ASSERT_TRUE(located) << error;
    EXPECT_EQ(located->missing, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(located->name, "report.jsonl");
    EXPECT_EQ(located->entry.kind, EntryKind::kMissing);
    EXPECT_EQ(located->parent.Identity(), IdentityOf(dir.str()));

    // A file on the way is no folder to make one in.
    dir.Write("file", "data");
    EXPECT_FALSE(OpenFolder::Locate(Joined(Joined(dir.str(), "file"), "report.jsonl"), error));
}

TEST(OpenFolder, AFileMadeInItIsTheFileItsDescriptorIsOpenOn) {
    TempDir dir;
    std::string error;
    std::optional<Located> located = OpenFolder::Locate(dir.str(), error);
    ASSERT_TRUE(located) << error;
    const std::optional<OpenFolder> folder = located->parent.OpenSub(located->name, error);
    ASSERT_TRUE(folder) << error;

    const int made = folder->CreateNewFile("report.jsonl");
    ASSERT_GE(made, 0);
    const EntryInfo there = folder->Look("report.jsonl");
    EXPECT_EQ(there.kind, EntryKind::kFile);
    const EntryInfo opened = DescribeDescriptor(made);
    EXPECT_EQ(opened.kind, EntryKind::kFile);
    EXPECT_EQ(opened.identity, there.identity);
    CloseFile(made);

    // Never one that exists; that one opened as it is.
    EXPECT_EQ(folder->CreateNewFile("report.jsonl"), -1);
    EXPECT_EQ(errno, EEXIST);
    const int existing = folder->OpenExisting("report.jsonl");
    ASSERT_GE(existing, 0);
    EXPECT_EQ(DescribeDescriptor(existing).identity, there.identity);
    CloseFile(existing);
    EXPECT_TRUE(folder->RemoveFile("report.jsonl"));
    EXPECT_EQ(folder->Look("report.jsonl").kind, EntryKind::kMissing);
}

#ifdef _WIN32
// Device names and names ending in a dot or a blank are folders and files of those very names,
// also below an OUTROOT in extended form.
TEST(OpenFolder, NamesWin32TakesForDevicesOrCutsAreTheNamesTheySpell) {
    TempDir dir;
    const std::vector<std::string> names = {"CON",      "AUX",  "COM1.x", "CONIN$",
                                            "lpt9.txt", "dot.", "blank "};
    for (const std::string& spelling : {dir.str(), "\\\\?\\" + dir.str(), "//?/" + dir.str()}) {
        SCOPED_TRACE(spelling);
        std::string error;
        std::optional<Located> located = OpenFolder::Locate(spelling, error);
        ASSERT_TRUE(located) << error;
        const std::optional<OpenFolder> folder = located->parent.OpenSub(located->name, error);
        ASSERT_TRUE(folder) << error;
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(folder->MakeFolder(name, error)) << error;
            EXPECT_FALSE(folder->MakeFolder(name, error)); // there now
            EXPECT_EQ(folder->Look(name).kind, EntryKind::kFolder);
            const std::optional<OpenFolder> sub = folder->OpenSub(name, error);
            ASSERT_TRUE(sub) << error;
            const int fd = sub->CreateNewFile(name);
            ASSERT_GE(fd, 0);
            CloseFile(fd);
            EXPECT_EQ(sub->Look(name).kind, EntryKind::kFile);
            // A path through it locates it.
            const std::optional<Located> inside =
                OpenFolder::Locate(spelling + "\\" + name + "\\" + name, error);
            ASSERT_TRUE(inside) << error;
            EXPECT_EQ(inside->name, name);
            EXPECT_EQ(inside->entry.kind, EntryKind::kFile);
            EXPECT_EQ(inside->parent.Identity(), folder->Look(name).identity);
        }
        std::vector<sys::FolderEntry> entries;
        ASSERT_FALSE(sys::ListFolder(dir.str(), entries));
        ASSERT_EQ(entries.size(), names.size());
        for (const std::string& name : names) {
            std::vector<sys::FolderEntry> inside;
            EXPECT_FALSE(sys::ListFolder(Joined(dir.str(), name), inside));
            EXPECT_EQ(inside, (std::vector<sys::FolderEntry>{{name, sys::FileKind::kRegular}}));
            EXPECT_TRUE(OpenFolder::Locate(Joined(dir.str(), name), error)->parent.Identity() ==
                        IdentityOf(dir.str()));
            const std::optional<OpenFolder> sub = folder->OpenSub(name, error);
            ASSERT_TRUE(sub) << error;
            EXPECT_TRUE(sub->RemoveFile(name));
            EXPECT_TRUE(folder->RemoveFolder(name));
        }
    }
}
#endif

} // namespace
} // namespace talvxml::cli
