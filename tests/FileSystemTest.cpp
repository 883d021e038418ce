// The file-system seam on the system it runs on: listing with kinds, status with identity and full
// time resolution, opening (exclusive, without following links, in an open folder), making,
// removing and renaming entries, small files read whole, and the reasons in the system's words.
// The same table runs on POSIX and Windows; where the systems differ, each row says what each
// does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "TestSupport.h"

#ifdef _WIN32
#include <windows.h>

#include "Win32Paths.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace sys = talvxml::sys;
namespace fs = std::filesystem;
using sys::FileKind;
using talvxml::test::CurrentFolder;
using talvxml::test::TempDir;
using talvxml::test::Utf8;

std::string In(const TempDir& dir, const std::string& name) {
    return dir.str() + "/" + name;
}

sys::FileIdentity IdentityOf(const std::string& path) {
    sys::FileStatus status;
    const std::error_code error = sys::Status(path, status);
    EXPECT_FALSE(error) << path << ": " << error.message();
    return status.identity;
}

TEST(FileSystem, ListsEveryEntryWithItsKindInByteOrder) {
    TempDir dir;
    dir.Write("shaft.shape3d", "part");
    dir.Write("pump.product", "assembly");
    dir.Mkdir("sub");
    std::vector<sys::FolderEntry> expected = {
        {"pump.product", FileKind::kRegular},
        {"shaft.shape3d", FileKind::kRegular},
        {"sub", FileKind::kFolder},
    };
#ifdef _WIN32
    // Names Win32 would take for a device or cut short are entries like any other.
    for (const char* name : {"CON", "nul.d", "COM1.x", "dot.", "space "}) {
        ASSERT_FALSE(sys::MakeFolder(In(dir, name))) << name;
        expected.push_back({name, FileKind::kFolder});
    }
#else
    ASSERT_EQ(symlink("pump.product", In(dir, "to-file").c_str()), 0);
    ASSERT_EQ(symlink("sub", In(dir, "to-folder").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", In(dir, "broken").c_str()), 0);
    ASSERT_EQ(mkfifo(In(dir, "fifo").c_str(), 0600), 0);
    for (const char* link : {"to-file", "to-folder", "broken"}) {
        expected.push_back({link, FileKind::kLink});
    }
    expected.push_back({"fifo", FileKind::kOther});
#endif
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });

    std::vector<sys::FolderEntry> entries;
    ASSERT_FALSE(sys::ListFolder(dir.str(), entries));
    EXPECT_EQ(entries, expected);
    sys::Folder folder;
    ASSERT_FALSE(sys::OpenFolder(dir.str(), folder));
    ASSERT_FALSE(sys::ListFolder(folder, entries));
    EXPECT_EQ(entries, expected);

    EXPECT_EQ(sys::ListFolder(In(dir, "missing"), entries), std::errc::no_such_file_or_directory);
    EXPECT_EQ(sys::ListFolder(In(dir, "pump.product"), entries), std::errc::not_a_directory);
}

// The times have the file system's full resolution (what --update compares): a modification
// time set to the nanosecond (POSIX) or the 100 ns tick (NTFS) reads back exactly.
TEST(FileSystem, StatusGivesKindSizeIdentityAndTimesToTheTick) {
    TempDir dir;
    const std::string path = Utf8(dir.Write("pump.product", "12345"));
    constexpr sys::FileTime kSet = 1'700'000'000'123'456'700; // ns since 1970, a whole tick
#ifdef _WIN32
    {
        const HANDLE handle =
            CreateFileW(talvxml::win32::ExtendedPath(path).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        const std::uint64_t ticks = kSet / 100 + 116'444'736'000'000'000ULL;
        const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        EXPECT_NE(SetFileTime(handle, nullptr, nullptr, &time), 0);
        CloseHandle(handle);
    }
#else
    const timespec times[2] = {{0, UTIME_OMIT}, {kSet / 1'000'000'000, kSet % 1'000'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
    sys::FileStatus status;
    ASSERT_FALSE(sys::Status(path, status));
    EXPECT_EQ(status.kind, FileKind::kRegular);
    EXPECT_EQ(status.size, 5u);
    EXPECT_EQ(status.links, 1u);
    EXPECT_EQ(status.modified, kSet);
    EXPECT_GE(status.changed, kSet - 1'000'000'000'000'000'000) << "a time, not a tick count";

    sys::File file;
    ASSERT_FALSE(sys::OpenForReading(path, file));
    sys::FileStatus open;
    ASSERT_FALSE(sys::Status(file, open));
    EXPECT_EQ(open.identity, status.identity);
    EXPECT_EQ(open.modified, kSet);

    sys::FileStatus folder;
    ASSERT_FALSE(sys::Status(dir.str(), folder));
    EXPECT_EQ(folder.kind, FileKind::kFolder);
    EXPECT_NE(folder.identity, status.identity);
    sys::Folder opened;
    ASSERT_FALSE(sys::OpenFolder(dir.str(), opened));
    sys::FileStatus byHandle;
    ASSERT_FALSE(sys::Status(opened, byHandle));
    EXPECT_EQ(byHandle.identity, folder.identity);
    ASSERT_FALSE(sys::Status(opened, "pump.product", byHandle));
    EXPECT_EQ(byHandle.identity, status.identity);

    EXPECT_EQ(sys::Status(In(dir, "missing"), status), std::errc::no_such_file_or_directory);
}

// One folder by every spelling has one identity, and another folder another: how a list that
// names one component twice (on a volume that ignores case, or through "..") is found.
TEST(FileSystem, OneFolderByEverySpellingHasOneIdentity) {
    TempDir dir;
    dir.Mkdir("A");
    dir.Mkdir("A/Pump");
    dir.Mkdir("A/Valve");
    dir.Mkdir("B");
    const CurrentFolder here(dir.path());
    const sys::FileIdentity pump = IdentityOf("A/Pump");
    EXPECT_TRUE(pump.IsKnown());
    std::vector<std::string> spellings = {"A/Pump", "./A/./Pump/", "B/../A/Pump", "A//Pump",
                                          Utf8(dir.path() / "A" / "Pump")};
#ifdef _WIN32
    const std::string absolute = Utf8(dir.path());
    const std::string drive = absolute.substr(0, 2); // the current folder's drive, "Z:"
    spellings.insert(spellings.end(), {
                                          "A\\Pump",
                                          "a/PUMP/",
                                          "C-missing\\..\\A\\pump", // no such folder is needed
                                          drive + "A\\pump",        // drive-relative
                                          absolute.substr(2) + "\\A\\Pump", // rooted
                                          "\\\\?\\" + absolute + "\\A\\Pump",
                                          "//?/" + absolute + "/a/pump/.",
                                          "\\\\.\\" + absolute + "\\A\\Pump",
                                      });
#else
    ASSERT_EQ(symlink("A/Pump", "pump-link"), 0);
    spellings.push_back("pump-link");
#endif
    for (const std::string& spelling : spellings) {
        EXPECT_EQ(IdentityOf(spelling), pump) << spelling;
    }
    EXPECT_NE(IdentityOf("A/Valve"), pump);
    sys::FileStatus status;
#ifdef _WIN32
    EXPECT_FALSE(sys::Status("A/pump", status)) << "a volume that ignores case";
#else
    EXPECT_EQ(sys::Status("A/pump", status), std::errc::no_such_file_or_directory);
    EXPECT_EQ(sys::Status("C-missing/../A/Pump", status), std::errc::no_such_file_or_directory);
    // Not following the link, it is a link of its own.
    ASSERT_FALSE(sys::Status("pump-link", status, false));
    EXPECT_EQ(status.kind, FileKind::kLink);
    EXPECT_NE(status.identity, pump);
#endif
}

TEST(FileSystem, OpensFilesAsAskedAndRefusesWhatItShouldNot) {
    TempDir dir;
    const std::string path = In(dir, "pump.csv");
    using sys::Creation;
    sys::File file;
    // A new file only where there is none.
    ASSERT_FALSE(sys::OpenForWriting(path, file, {.creation = Creation::kNew}));
    ASSERT_FALSE(file.Write("\"Name\";\"Pump\"\n"));
    ASSERT_FALSE(file.Flush());
    ASSERT_FALSE(file.Close());
    EXPECT_EQ(sys::OpenForWriting(path, file, {.creation = Creation::kNew}),
              std::errc::file_exists);
    EXPECT_EQ(sys::OpenForWriting(In(dir, "missing"), file, {.creation = Creation::kExisting}),
              std::errc::no_such_file_or_directory);
    // Opened or created, the content stays; truncated, it goes.
    ASSERT_FALSE(sys::OpenForWriting(path, file, {.creation = Creation::kOpenOrCreate}));
    ASSERT_FALSE(file.Close());
    EXPECT_EQ(talvxml::test::ReadFile(path), "\"Name\";\"Pump\"\n");
    ASSERT_FALSE(sys::OpenForWriting(path, file, {.creation = Creation::kTruncate}));
    ASSERT_FALSE(file.Write("x"));
    ASSERT_FALSE(file.Close());
    EXPECT_EQ(talvxml::test::ReadFile(path), "x");

    // Read back, to the end.
    ASSERT_FALSE(sys::OpenForReading(path, file));
    char block[8];
    std::size_t got = 0;
    ASSERT_FALSE(file.Read(block, sizeof block, got));
    EXPECT_EQ(std::string(block, got), "x");
    ASSERT_FALSE(file.Read(block, sizeof block, got));
    EXPECT_EQ(got, 0u);
    ASSERT_FALSE(file.Close());

    // A folder is no file, read or written.
    dir.Mkdir("sub");
    EXPECT_EQ(sys::OpenForReading(In(dir, "sub"), file), std::errc::is_a_directory);
    EXPECT_EQ(sys::OpenForWriting(In(dir, "sub"), file, {.creation = Creation::kExisting}),
              std::errc::is_a_directory);
    EXPECT_EQ(sys::OpenForReading(In(dir, "missing"), file), std::errc::no_such_file_or_directory);
    sys::Folder folder;
    EXPECT_EQ(sys::OpenFolder(path, folder), std::errc::not_a_directory);
    EXPECT_FALSE(file.IsOpen());

#ifndef _WIN32 // an NTFS link needs a right that tests do not have (and Wine makes none)
    // A link as the last name is not followed where asked: the file behind it stays as it is.
    ASSERT_EQ(symlink("pump.csv", In(dir, "link.csv").c_str()), 0);
    EXPECT_EQ(sys::OpenForReading(In(dir, "link.csv"), file, {.followLinks = false}),
              std::errc::too_many_symbolic_link_levels);
    EXPECT_FALSE(sys::OpenForReading(In(dir, "link.csv"), file));
    ASSERT_FALSE(file.Close());
    for (const Creation creation :
         {Creation::kNew, Creation::kExisting, Creation::kOpenOrCreate, Creation::kTruncate}) {
        EXPECT_TRUE(sys::OpenForWriting(In(dir, "link.csv"), file, {.creation = creation}))
            << static_cast<int>(creation);
    }
    EXPECT_EQ(talvxml::test::ReadFile(path), "x");
    EXPECT_EQ(sys::OpenFolder(In(dir, "link.csv"), folder, false),
              std::errc::too_many_symbolic_link_levels);
    ASSERT_EQ(symlink("sub", In(dir, "sub-link").c_str()), 0);
    EXPECT_FALSE(sys::OpenFolder(In(dir, "sub-link"), folder));
    EXPECT_EQ(sys::OpenFolder(In(dir, "sub-link"), folder, false),
              std::errc::too_many_symbolic_link_levels);
#endif
}

TEST(FileSystem, WorksInAnOpenFolderByEntryNames) {
    TempDir dir;
    sys::Folder folder;
    ASSERT_FALSE(sys::OpenFolder(dir.str(), folder));
    sys::File file;
    ASSERT_FALSE(sys::OpenForWriting(folder, "pump.product", file));
    ASSERT_FALSE(file.Write("assembly"));
    ASSERT_FALSE(file.Close());
    ASSERT_FALSE(sys::MakeFolder(folder, "sub"));
    sys::Folder sub;
    ASSERT_FALSE(sys::OpenFolder(folder, "sub", sub));
    ASSERT_FALSE(sys::Rename(folder, "pump.product", sub, "pump.product"));
    ASSERT_FALSE(sys::OpenForReading(sub, "pump.product", file));
    std::string bytes;
    ASSERT_FALSE(sys::ReadWhole(file, 100, bytes));
    EXPECT_EQ(bytes, "assembly");
    ASSERT_FALSE(file.Close());
    sys::FileStatus status;
    EXPECT_EQ(sys::Status(folder, "pump.product", status), std::errc::no_such_file_or_directory);
    ASSERT_FALSE(sys::RemoveFile(sub, "pump.product"));
    sub.Close();
    ASSERT_FALSE(sys::RemoveFolder(folder, "sub"));
    std::vector<sys::FolderEntry> entries;
    ASSERT_FALSE(sys::ListFolder(folder, entries));
    EXPECT_TRUE(entries.empty());

    // A name is one entry of the folder, never a way out of it.
    for (const char* name : {"", ".", "..", "sub/x", "../x"
#ifdef _WIN32
                             ,
                             "sub\\x", "..\\x"
#endif
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sys::OpenForReading(folder, name, file), std::errc::invalid_argument);
        EXPECT_EQ(sys::OpenForWriting(folder, name, file), std::errc::invalid_argument);
        EXPECT_EQ(sys::MakeFolder(folder, name), std::errc::invalid_argument);
        EXPECT_EQ(sys::RemoveFile(folder, name), std::errc::invalid_argument);
        EXPECT_EQ(sys::Status(folder, name, status), std::errc::invalid_argument);
        EXPECT_EQ(sys::Rename(folder, name, folder, "y"), std::errc::invalid_argument);
    }
}

// What an open folder does while another process would move it: on POSIX the descriptor goes
// with the folder, so what is made in it lands in it wherever it is now; on Windows the folder
// cannot be renamed while it is open, so its path stays right.
TEST(FileSystem, AnOpenFolderIsWorkedInWhereverItIs) {
    TempDir dir;
    dir.Mkdir("out");
    sys::Folder folder;
    ASSERT_FALSE(sys::OpenFolder(In(dir, "out"), folder));
    const std::error_code moved = sys::Rename(In(dir, "out"), In(dir, "moved"));
#ifdef _WIN32
    EXPECT_EQ(moved, std::errc::permission_denied) << moved.message();
    const std::string now = In(dir, "out");
#else
    ASSERT_FALSE(moved) << moved.message();
    const std::string now = In(dir, "moved");
#endif
    ASSERT_FALSE(sys::MakeFolder(folder, "pump"));
    sys::FileStatus status;
    EXPECT_FALSE(sys::Status(now + "/pump", status));
    EXPECT_EQ(status.kind, FileKind::kFolder);
}

TEST(FileSystem, MakesRemovesAndRenamesEntries) {
    TempDir dir;
    // mkdir -p: the folders it made, outermost first; a second time nothing.
    std::vector<std::string> made;
    ASSERT_FALSE(sys::MakeFolders(In(dir, "a/b/../c"), &made));
    std::vector<std::string> expected = {In(dir, "a"), In(dir, "a/b"), In(dir, "a/b/../c")};
#ifdef _WIN32
    // Windows resolves ".." by name: "b" is never made.
    expected = {In(dir, "a"), In(dir, "a/c")};
    for (std::string& path : expected)
        path = talvxml::win32::NarrowFromWide(talvxml::win32::ExtendedPath(path));
#endif
    EXPECT_EQ(made, expected);
    made.clear();
    ASSERT_FALSE(sys::MakeFolders(In(dir, "a/c"), &made));
    EXPECT_TRUE(made.empty());
    std::vector<std::string> missing;
    ASSERT_FALSE(sys::MissingFolders(In(dir, "a/c/d/e"), missing));
    EXPECT_EQ(missing.size(), 2u);
    dir.Write("file", "x");
    EXPECT_EQ(sys::MakeFolders(In(dir, "file"), &made), std::errc::not_a_directory);
    EXPECT_EQ(sys::MakeFolders(In(dir, "file/sub"), &made), std::errc::not_a_directory);
    EXPECT_EQ(sys::MakeFolder(In(dir, "a")), std::errc::file_exists);

    // Removing: a file, an empty folder; a folder that holds something stays.
    EXPECT_EQ(sys::RemoveFolder(In(dir, "a")), std::errc::directory_not_empty);
    EXPECT_EQ(sys::RemoveFile(In(dir, "a")), std::errc::is_a_directory);
    EXPECT_FALSE(sys::RemoveFolder(In(dir, "a/c")));
    EXPECT_EQ(sys::RemoveFile(In(dir, "missing")), std::errc::no_such_file_or_directory);

    // Renaming replaces a file in one step.
    dir.Write("new", "new");
    ASSERT_FALSE(sys::Rename(In(dir, "new"), In(dir, "file")));
    EXPECT_EQ(talvxml::test::ReadFile(In(dir, "file")), "new");
    EXPECT_EQ(sys::Rename(In(dir, "new"), In(dir, "file")), std::errc::no_such_file_or_directory);
    ASSERT_FALSE(sys::RemoveFile(In(dir, "file")));
}

TEST(FileSystem, TheFolderThatHoldsAPath) {
#ifdef _WIN32
    TempDir dir;
    const CurrentFolder here(dir.path());
    const std::string folder = talvxml::win32::NarrowFromWide(talvxml::win32::ExtendedPath("."));
    const struct {
        std::string path;
        std::string parent;
    } rows[] = {
        {"pump.product", folder},
        {"cat\\..\\pump.product", folder},
        {"C:\\cat\\pump", "\\\\?\\C:\\cat"},
        {"C:/cat", "\\\\?\\C:\\"},
        {"C:\\", ""},
        {"\\\\server\\share\\pump", "\\\\?\\UNC\\server\\share\\"},
    };
#else
    const struct {
        std::string path;
        std::string parent;
    } rows[] = {
        {"pump.product", "."},
        {"cat/pump.product", "cat"},
        {"cat//pump/", "cat"},
        {"/cat", "/"},
        {"/", ""},
        {"cat/../pump", "cat/.."},
        {"a\\b", "."},
    };
#endif
    for (const auto& row : rows) EXPECT_EQ(sys::ParentFolder(row.path), row.parent) << row.path;
}

TEST(FileSystem, ReadsASmallFileWholeWithinItsBound) {
    TempDir dir;
    const std::string path = Utf8(dir.Write("list.txt", "cat/pump\n"));
    std::string bytes;
    ASSERT_FALSE(sys::ReadSmallFile(path, 9, bytes));
    EXPECT_EQ(bytes, "cat/pump\n");
    EXPECT_EQ(sys::ReadSmallFile(path, 8, bytes), std::errc::file_too_large);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(sys::ReadSmallFile(In(dir, "missing"), 9, bytes),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(sys::ReadSmallFile(dir.str(), 9, bytes), std::errc::is_a_directory);

    // A pipe has no size to go by: it is read until its writer is gone, and bounded too.
    for (const std::size_t most : {std::size_t{100}, std::size_t{4}}) {
        std::intptr_t reader = -1;
        std::intptr_t writer = -1;
#ifdef _WIN32
        HANDLE in = nullptr, out = nullptr;
        ASSERT_TRUE(CreatePipe(&in, &out, nullptr, 0));
        reader = reinterpret_cast<std::intptr_t>(in);
        writer = reinterpret_cast<std::intptr_t>(out);
#else
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        reader = ends[0];
        writer = ends[1];
#endif
        sys::File read = sys::File::Adopt(reader);
        {
            sys::File write = sys::File::Adopt(writer);
            ASSERT_FALSE(write.Write("a/b\nc/d\n"));
        }
        const std::error_code error = sys::ReadWhole(read, most, bytes);
        if (most == 100) {
            EXPECT_FALSE(error) << error.message();
            EXPECT_EQ(bytes, "a/b\nc/d\n");
        } else {
            EXPECT_EQ(error, std::errc::file_too_large);
        }
    }
}

TEST(FileSystem, ReasonsAreInTheSystemsWords) {
    TempDir dir;
    sys::File file;
    const std::error_code missing = sys::OpenForReading(In(dir, "missing"), file);
    EXPECT_EQ(missing.message(), "No such file or directory");
    EXPECT_EQ(sys::ErrnoOf(missing), ENOENT);
    EXPECT_EQ(sys::ErrnoOf(std::error_code()), 0);
    const std::error_code folder = sys::OpenForReading(dir.str(), file);
    EXPECT_EQ(folder.message(), "Is a directory");
}

TEST(FileSystem, EntryNames) {
    for (const char* name : {"pump.product", "CON", "dot.", "space ", "#hash", "a:b"}) {
        EXPECT_TRUE(sys::IsEntryName(name)) << name;
    }
    for (const char* name : {"", ".", "..", "a/b", "/"}) {
        EXPECT_FALSE(sys::IsEntryName(name)) << name;
    }
    EXPECT_FALSE(sys::IsEntryName(std::string_view("a\0b", 3)));
#ifdef _WIN32
    EXPECT_FALSE(sys::IsEntryName("a\\b"));
#else
    EXPECT_TRUE(sys::IsEntryName("a\\b")) << "a POSIX name may hold a backslash";
#endif
}

} // namespace
