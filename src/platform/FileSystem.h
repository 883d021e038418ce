// The file-system services of the operating system, one call each, for the library and the
// command line: list a folder, the status of a path or an open file, open files and folders, make,
// remove and rename entries (also relative to an open folder), read a small file whole.
//
// Paths and names are UTF-8 on every system. On Windows every path goes in its extended form
// (Win32Paths.h), so that "CON", "nul.d", "dot." and paths beyond MAX_PATH name what they spell.
// A failure is a std::error_code of the system's own code (errno, or the Win32 error code; see
// SystemError.h): its message() is the system's reason, and it compares equal to the errno
// condition it stands for (`error == std::errc::no_such_file_or_directory` on both systems).
//
// FileSystem.cpp holds what is the same on every system; FileSystemPosix.cpp and
// FileSystemWin32.cpp hold the system calls. Nothing here keeps state beyond the objects it
// returns, so the code may be linked twice (into a library and into a program beside it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "SystemError.h"

namespace talvxml::sys {

// What an entry is. A link is a symbolic link (on Windows also a junction or another
// name-surrogate reparse point) when links are not followed; followed, it is what it leads to.
enum class FileKind {
    kRegular, // a file of data
    kFolder,
    kLink,
    kOther, // a FIFO, a socket, a device, a console or a pipe
};

// Which file an entry is, as the system tells files apart: POSIX st_dev and st_ino, Windows the
// volume serial number and the file ID (128 bits where the file system gives them, as ReFS
// needs; else the 64-bit file index). Two paths name one file exactly when the identities are
// equal, however they are spelled: "A\Pump" and "B\..\A\pump" on a volume that ignores case.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t fileHigh = 0; // the upper half of a 128-bit file ID; 0 on POSIX and NTFS
    // False where the file system gives files no number (0: some network servers and FUSE file
    // systems): such an identity tells nothing, whether equal to another or not.
    bool IsKnown() const { return file != 0 || fileHigh != 0; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// Times in nanoseconds since 1970-01-01 UTC, with the file system's full resolution
// (nanoseconds on most POSIX file systems, 100 ns on NTFS).
using FileTime = std::int64_t;

struct FileStatus {
    FileKind kind = FileKind::kOther;
    std::uint64_t size = 0;  // bytes of a regular file (of a link: of its target text)
    std::uint64_t links = 0; // how many names the file has
    FileIdentity identity;
    FileTime modified = 0; // last change of the data: st_mtim, LastWriteTime
    FileTime changed = 0;  // last change of the data or the status: st_ctim, ChangeTime
};

// A file open for reading or writing; move-only, closed when it goes.
class File {
public:
    File() = default;
    File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { Close(); }

    bool IsOpen() const { return handle_ != kNone; }
    // Reads up to `size` bytes, waiting out interruptions: the number read in `got` (0 at the
    // end of the file).
    [[nodiscard]] std::error_code Read(char* data, std::size_t size, std::size_t& got);
    // Writes all of `bytes`, waiting out interruptions and short writes.
    [[nodiscard]] std::error_code Write(std::string_view bytes);
    // Writes the file's data and what is needed to read it back through to the disk (fdatasync,
    // FlushFileBuffers, which needs a file open for writing on Windows).
    [[nodiscard]] std::error_code Flush();
    // Closes the file; the error of a close that reports one (NFS reports a failed write here).
    std::error_code Close();

    // The system's descriptor (POSIX) or HANDLE (Windows), for the calls this header lacks.
    std::intptr_t Native() const { return handle_; }
    // Takes over a descriptor or HANDLE, which it closes.
    static File Adopt(std::intptr_t native);

private:
    static constexpr std::intptr_t kNone = -1; // also INVALID_HANDLE_VALUE
    std::intptr_t handle_ = kNone;
};

// A folder held open, to work in it by entry names whatever happens to its path: on POSIX a
// descriptor that the ...at calls take; on Windows a handle that keeps the folder from being
// renamed or removed (it does not share deletion) and the folder's own path as Windows gives it
// back for the handle (GetFinalPathNameByHandleW), which the calls in it join with a name.
class Folder {
public:
    Folder() = default;
    Folder(Folder&& other) noexcept
        : handle_(std::exchange(other.handle_, kNone)), path_(std::move(other.path_)) {}
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() { Close(); }

    bool IsOpen() const { return handle_ != kNone; }
    void Close();
    // The path it was opened by; on Windows the folder's own path in extended form.
    const std::string& Path() const { return path_; }
    std::intptr_t Native() const { return handle_; }

private:
    friend struct FolderAccess; // the system's file fills it in
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;
    std::string path_;
};

struct ReadOptions {
    // Whether a link as the last name is followed; not followed, it fails the open
    // (ELOOP; on Windows ERROR_STOPPED_ON_SYMLINK).
    bool followLinks = true;
};

enum class Creation {
    kNew,          // a new file; fails when the name exists, a link or a broken link too
    kExisting,     // the file that is there; fails when there is none
    kOpenOrCreate, // the file that is there, else a new one
    kTruncate,     // the file that is there emptied, else a new one
};

struct WriteOptions {
    Creation creation = Creation::kNew;
    // Whether a link as the last name is followed (kNew never follows one). Not followed, an
    // existing link fails the open, as O_NOFOLLOW does.
    bool followLinks = false;
    bool append = false; // every write goes to the end of the file
};

// Opening. A folder is no file to read or write: opening one fails with EISDIR on both systems
// (open a folder with OpenFolder). Others may read, write, rename and remove a file while it is
// open here (Windows: shared for reading, writing and deletion); nothing waits for a FIFO's other
// end (POSIX: O_NONBLOCK for the open only).
[[nodiscard]] std::error_code OpenForReading(std::string_view path, File& file,
                                             const ReadOptions& options = {});
[[nodiscard]] std::error_code OpenForReading(const Folder& folder, std::string_view name,
                                             File& file, const ReadOptions& options = {});
[[nodiscard]] std::error_code OpenForWriting(std::string_view path, File& file,
                                             const WriteOptions& options = {});
[[nodiscard]] std::error_code OpenForWriting(const Folder& folder, std::string_view name,
                                             File& file, const WriteOptions& options = {});
// The standard input as a file of its own (a duplicate of descriptor 0 or of the standard input
// handle): EBADF when the process has none.
[[nodiscard]] std::error_code OpenStandardInput(File& file);
// A folder, links followed unless `followLinks` is false (a link then fails with ELOOP). A file
// fails with ENOTDIR.
[[nodiscard]] std::error_code OpenFolder(std::string_view path, Folder& folder,
                                         bool followLinks = true);
[[nodiscard]] std::error_code OpenFolder(const Folder& parent, std::string_view name,
                                         Folder& folder, bool followLinks = true);

// Status: stat or lstat (`followLinks` false), fstat; on Windows the same from a handle opened for
// its attributes only, which another process's sharing never refuses.
[[nodiscard]] std::error_code Status(std::string_view path, FileStatus& status,
                                     bool followLinks = true);
[[nodiscard]] std::error_code Status(const Folder& folder, std::string_view name,
                                     FileStatus& status, bool followLinks = true);
[[nodiscard]] std::error_code Status(const File& file, FileStatus& status);
[[nodiscard]] std::error_code Status(const Folder& folder, FileStatus& status);

// One entry of a folder: its name and what it is itself (a link is kLink).
struct FolderEntry {
    std::string name;
    FileKind kind = FileKind::kOther;
    friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};
// Every entry of a folder but "." and "..", sorted by the bytes of the names, whatever they are
// called (device names, names ending in a dot or a blank) and whatever they are. An entry
// removed while the folder is read is left out; nothing else is.
[[nodiscard]] std::error_code ListFolder(std::string_view path, std::vector<FolderEntry>& entries);
[[nodiscard]] std::error_code ListFolder(const Folder& folder, std::vector<FolderEntry>& entries);

// One new folder (mode 0777 less the umask on POSIX; inherited permissions on Windows); EEXIST
// when the name exists.
[[nodiscard]] std::error_code MakeFolder(std::string_view path);
[[nodiscard]] std::error_code MakeFolder(const Folder& folder, std::string_view name);
// The folders that are missing on the way to `path`, `path` itself last, outermost first, for a
// caller that makes them one by one (and may have to take them back): MakeFolder each in turn.
// Empty when `path` exists. ENOTDIR when what holds the first missing one is no folder, and
// the error of a look at one that fails for another reason than its absence. On Windows the
// paths are in extended form.
[[nodiscard]] std::error_code MissingFolders(std::string_view path,
                                             std::vector<std::string>& missing);
// The folder that holds `path` by its spelling: `path` without its last name (on Windows in
// extended form, its ".." resolved by name as Windows resolves it); "." for a name alone on
// POSIX; "" for a root.
std::string ParentFolder(std::string_view path);
// Makes `path` and the folders missing on its way (mkdir -p), adding those it made to `made`
// when given, outermost first. Succeeds when `path` is a folder in the end, also when another
// process made one of them meanwhile; ENOTDIR when it is something else.
[[nodiscard]] std::error_code MakeFolders(std::string_view path,
                                          std::vector<std::string>* made = nullptr);

// Removing a file, or a link itself (unlink, DeleteFileW), or an empty folder (rmdir,
// RemoveDirectoryW). On Windows a read-only file is not removed (EACCES), as Windows keeps it.
[[nodiscard]] std::error_code RemoveFile(std::string_view path);
[[nodiscard]] std::error_code RemoveFile(const Folder& folder, std::string_view name);
[[nodiscard]] std::error_code RemoveFolder(std::string_view path);
[[nodiscard]] std::error_code RemoveFolder(const Folder& folder, std::string_view name);

// Renames `from` to `to` in one step, replacing a file (or a link itself) at `to`; within one
// file system. On Windows MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH,
// tried again on a sharing violation or a denied access (see win32::MoveReplacing), so that a
// scanner or indexer that holds one of the files for a moment does not fail it.
[[nodiscard]] std::error_code Rename(std::string_view from, std::string_view to);
[[nodiscard]] std::error_code Rename(const Folder& fromFolder, std::string_view from,
                                     const Folder& toFolder, std::string_view to);

// Reads what is left of `file`, at most `most` bytes, into `bytes`: EFBIG when there is more.
[[nodiscard]] std::error_code ReadWhole(File& file, std::size_t most, std::string& bytes);
// Reads the file at `path` whole (links followed), at most `most` bytes: EFBIG when it holds more.
[[nodiscard]] std::error_code ReadSmallFile(std::string_view path, std::size_t most,
                                            std::string& bytes);

// True for a name that names one entry of a folder: not empty, not "." or "..", and without a
// separator ("/"; on Windows "\\" too) or a NUL. The calls that take a folder and a name refuse
// any other with EINVAL, so that a name never reaches outside its folder.
bool IsEntryName(std::string_view name);

// `name` in `folder`, joined with the system's separator ("/"; on Windows "\\", as the library
// joins a document's path): a folder that ends in a separator gets none more, an empty folder
// gives the name alone, and on Windows a drive alone ("Z:", that drive's current folder) gets
// none, so that "Z:" and "pump" give "Z:pump", not the root's "Z:\\pump".
std::string JoinPath(std::string_view folder, std::string_view name);

// `folder` spelled so that a separator and a name may be appended to it as the library's run
// appends them (its output path is the folder, one separator, "TALVXML.xml"): as it is, but on
// Windows a drive alone ("Z:", that drive's current folder, which "Z:\\..." would leave for
// the drive's root) is "Z:.".
std::string FolderToJoin(std::string_view folder);

// The key under which the system's usual file systems take two entry names for one: the name
// itself on POSIX; on Windows its upper case by the file system's rules (LCMapStringEx without
// linguistic casing), as NTFS, FAT, exFAT and Wine ignore case: "Pump", "PUMP" and "pump" give one
// key. (A folder made case-sensitive on NTFS tells them apart; this key does not.)
std::string EntryNameKey(std::string_view name);

// Sets the modification time of the file `path` (a link itself is not followed on POSIX; on
// Windows a link is no file here) to `time`, its other times as they are.
[[nodiscard]] std::error_code SetModificationTime(std::string_view path, FileTime time);

} // namespace talvxml::sys
