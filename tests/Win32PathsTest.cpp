// Windows paths through the process's own current folders: every spelling made absolute as
// Windows resolves it, and names that Win32 would take for a device or cut short (CON, AUX,
// nul.d, COM1.x, a final dot or blank) working as files and folders through every call of the
// file-system seam, by absolute and relative paths and in an open folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Conversion.h"
#include "DocumentVerifier.h"
#include "FileSystem.h"
#include "TestSupport.h"
#include "Win32Paths.h"

namespace {

namespace fs = std::filesystem;
namespace sys = talvxml::sys;
using talvxml::test::CurrentFolder;
using talvxml::test::TempDir;
using talvxml::test::Utf8;
using talvxml::win32::ExtendedPath;
using talvxml::win32::NarrowFromWide;

std::string Extended(const std::string& path) {
    return NarrowFromWide(ExtendedPath(path));
}

TEST(Win32Paths, RelativeSpellingsFollowTheProcesssCurrentFolders) {
    TempDir dir;
    dir.Mkdir("cat");
    const CurrentFolder here(dir.path() / "cat");
    const std::string cat = Utf8(dir.path() / "cat"); // "C:\users\...\cat"
    const std::string drive = cat.substr(0, 2);
    const std::string expected = "\\\\?\\" + cat + "\\pump";
    const struct {
        std::string path;
        std::string form;
    } rows[] = {
        {"pump", expected},
        {".\\pump\\", expected},
        {"../cat/./pump", expected},
        {drive + "pump", expected},           // the drive's current folder is ours
        {cat.substr(2) + "\\pump", expected}, // rooted on our drive
        {"\\", "\\\\?\\" + drive + "\\"},     // our drive's root
        {drive, "\\\\?\\" + cat},             // the drive alone: its current folder
        {"..\\..\\..\\..\\..\\..\\..\\..\\..\\..", "\\\\?\\" + drive + "\\"},
        {cat + "/pump", expected},
        {"\\\\?\\" + cat + "\\pump", expected},
        {"\\\\.\\" + cat + "\\pump", expected},
        {"\\\\.\\NUL", "\\\\.\\NUL"},
        {"CON", "\\\\?\\" + cat + "\\CON"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Extended(row.path), row.form) << row.path;
    }
}

// Each of these names is an entry of its own through the seam, as a file and as a folder; the
// listing gives it back as it is spelled.
TEST(Win32Paths, DeviceNamesAndFinalDotsOrBlanksAreFilesAndFolders) {
    const char* const names[] = {"CON",  "AUX",     "PRN",    "NUL",     "COM1",
                                 "LPT1", "nul.d",   "COM1.x", "con.txt", "CONIN$",
                                 "dot.", "dots...", "space ", "both. ",  "Geh\xC3\xA4use."};
    TempDir dir;
    const CurrentFolder here(dir.path());
    sys::Folder folder;
    ASSERT_FALSE(sys::OpenFolder(dir.str(), folder));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string absolute = dir.str() + "\\" + name;
        // A folder by its absolute path, a file in it by the same name.
        ASSERT_FALSE(sys::MakeFolder(absolute));
        sys::File file;
        ASSERT_FALSE(sys::OpenForWriting(absolute + "/" + name, file));
        ASSERT_FALSE(file.Write("part"));
        ASSERT_FALSE(file.Close());
        std::string bytes;
        ASSERT_FALSE(sys::ReadSmallFile(absolute + "\\" + name, 100, bytes));
        EXPECT_EQ(bytes, "part");
        std::vector<sys::FolderEntry> entries;
        ASSERT_FALSE(sys::ListFolder(absolute, entries));
        EXPECT_EQ(entries, (std::vector<sys::FolderEntry>{{name, sys::FileKind::kRegular}}));
        sys::FileStatus status;
        ASSERT_FALSE(sys::Status(std::string(name) + "\\" + name, status)); // relative
        EXPECT_EQ(status.kind, sys::FileKind::kRegular);
        EXPECT_EQ(status.size, 4u);
        ASSERT_FALSE(sys::Rename(absolute + "\\" + name, std::string(name) + "\\moved"));
        ASSERT_FALSE(sys::RemoveFile(std::string(name) + "\\moved"));
        ASSERT_FALSE(sys::RemoveFolder(name));

        // A file by its relative path, then in the open folder.
        ASSERT_FALSE(sys::OpenForWriting(name, file));
        ASSERT_FALSE(file.Write("assembly"));
        ASSERT_FALSE(file.Close());
        ASSERT_FALSE(sys::OpenForReading(folder, name, file));
        ASSERT_FALSE(sys::ReadWhole(file, 100, bytes));
        EXPECT_EQ(bytes, "assembly");
        ASSERT_FALSE(file.Close());
        ASSERT_FALSE(sys::Status(folder, name, status));
        EXPECT_EQ(status.kind, sys::FileKind::kRegular);
        ASSERT_FALSE(sys::RemoveFile(folder, name));
        ASSERT_FALSE(sys::MakeFolder(folder, name));
        ASSERT_FALSE(sys::Status(absolute, status));
        EXPECT_EQ(status.kind, sys::FileKind::kFolder);
    }
    std::vector<sys::FolderEntry> entries;
    ASSERT_FALSE(sys::ListFolder(folder, entries));
    std::vector<std::string> listed;
    for (const sys::FolderEntry& entry : entries) listed.push_back(entry.name);
    std::vector<std::string> expected(std::begin(names), std::end(names));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    for (const char* name : names) EXPECT_FALSE(sys::RemoveFolder(folder, name)) << name;
}

// Beyond MAX_PATH, relative or absolute: made with its parents, written, read, listed.
TEST(Win32Paths, PathsBeyondMaxPathWorkThroughTheSeam) {
    TempDir dir;
    const CurrentFolder here(dir.path());
    std::string relative;
    for (int i = 0; i < 12; ++i)
        relative += (i == 0 ? "" : "\\") + std::string(40, static_cast<char>('a' + i));
    ASSERT_GT(dir.str().size() + relative.size(), 400u);
    std::vector<std::string> made;
    ASSERT_FALSE(sys::MakeFolders(relative, &made));
    EXPECT_EQ(made.size(), 12u);
    sys::File file;
    ASSERT_FALSE(sys::OpenForWriting(relative + "\\shaft.shape3d", file));
    ASSERT_FALSE(file.Write("part"));
    ASSERT_FALSE(file.Close());
    std::string bytes;
    ASSERT_FALSE(sys::ReadSmallFile(dir.str() + "\\" + relative + "\\shaft.shape3d", 10, bytes));
    EXPECT_EQ(bytes, "part");
    std::vector<sys::FolderEntry> entries;
    ASSERT_FALSE(sys::ListFolder(relative, entries));
    EXPECT_EQ(entries.size(), 1u);
}

// The checker finds every sub-folder of a catalog, whatever it is called, and knows a document
// in a folder whose name ends in a dot as that folder's own.
TEST(Win32Paths, TheCheckerFindsEveryFolderAndItsOwnDocument) {
    const std::vector<std::string> names = {"CON", "dot.", "nul.d", "pump", "space "};
    TempDir in, out;
    for (const std::string& name : names) {
        ASSERT_FALSE(sys::MakeFolder(in.str() + "\\" + name));
        ASSERT_FALSE(sys::MakeFolder(out.str() + "\\" + name));
        for (const char* file : {"pump.product", "shaft.shape3d"}) {
            sys::File written;
            ASSERT_FALSE(sys::OpenForWriting(in.str() + "\\" + name + "\\" + file, written));
            ASSERT_FALSE(written.Write("part"));
        }
        const talvxml::ConversionResult result =
            talvxml::ConvertFolder(in.str() + "\\" + name, out.str() + "\\" + name);
        ASSERT_EQ(result.status, 0) << name << ": " << result.reason;
    }
    std::vector<std::string> checked;
    const talvxml::DocumentVerifier verifier;
    const std::size_t bad = verifier.VerifyCatalog(
        out.str(), in.str(), 2, [&](const talvxml::CatalogDocument& document) {
            checked.push_back(document.name);
            EXPECT_TRUE(document.report.ok())
                << document.name << ": " << talvxml::test::ProblemLines(document.report.problems);
        });
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(checked, names);

    // Converted into itself, "dot." holds its own document, which is no part of the component.
    const std::string folder = in.str() + "\\dot.";
    ASSERT_EQ(talvxml::ConvertFolder(folder, folder).status, 0);
    talvxml::DocumentVerifier own;
    own.SetInputFolder(folder);
    const talvxml::VerifyReport report = own.VerifyFile(folder + "\\TALVXML.xml");
    EXPECT_TRUE(report.ok()) << talvxml::test::ProblemLines(report.problems);
}

} // namespace
