// A folder held open (a descriptor on POSIX; on Windows its path in extended form), and what the
// entries in it are, looked at without following a link at their names: the seam through which a
// batch checks, makes and opens every path it writes. OpenFolderPosix.cpp on POSIX,
// OpenFolderWin32.cpp on Windows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "system/FileIdentity.h"

namespace talvxml::cli {

// What an entry of a folder is, its name's link not followed.
enum class EntryKind {
    kMissing,
    kFolder,
    kFile,  // a regular file
    kLink,  // a symbolic link (or, on Windows, a junction or another reparse point)
    kOther, // a FIFO, a device, a socket: what the batch never replaces nor reads as a file
};

struct EntryInfo {
    EntryKind kind = EntryKind::kMissing;
    FileIdentity identity; // of the entry itself (a link's own, not its target's)
    std::string target;    // kLink: what it points to, as written in it (POSIX; empty on Windows)
};

struct Located;

class OpenFolder {
public:
    OpenFolder() = default;
    ~OpenFolder();
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    // Opens the folder `path` (UTF-8), links followed; nothing, with errno's reason in `error`,
    // when it cannot.
    static std::optional<OpenFolder> Open(const std::string& path, std::string& error);
    // Where `path` is, as far as it exists (see Located); nothing, with the reason in `error`,
    // when a folder on the way is no folder or cannot be opened.
    static std::optional<Located> Locate(const std::string& path, std::string& error);

    FileIdentity Identity() const;
    // The identities of this folder and of every folder above it, up to the file system's root,
    // as the system reaches them through "..".
    std::vector<FileIdentity> IdentitiesUpToRoot() const;

    EntryInfo Look(const std::string& name) const;
    // Makes the folder `name`: true when this call made it, false when it was there (kind folder)
    // or could not be made (`error` then says why).
    bool MakeFolder(const std::string& name, std::string& error) const;
    // The folder `name` in this one, a link at `name` not followed.
    std::optional<OpenFolder> OpenSub(const std::string& name, std::string& error) const;
    // Removes the entry `name` (a file), or the empty folder `name`. False when it cannot.
    bool RemoveFile(const std::string& name) const;
    bool RemoveFolder(const std::string& name) const;

    // A descriptor open for writing on the entry `name` (CreateNewFile, OpenExisting), not
    // inherited by child processes, a link at `name` not followed: a new file (never one that
    // exists), or the existing one, not emptied (a FIFO without a reader: -1 with errno ENXIO, at
    // once). -1 with errno otherwise.
    int CreateNewFile(const std::string& name) const;
    int OpenExisting(const std::string& name) const;

    // The path it was opened as (for messages).
    const std::string& path() const { return path_; }

private:
#ifdef _WIN32
    // The folder's path in extended form (UTF-8), which every call joins with an entry's name: a
    // folder handle held open would keep the batch from removing the folders it made.
    std::string extended_;
#else
    int fd_ = -1;
#endif
    std::string path_;
};

// Where a path is: the folder its last element lies in, or the deepest folder of it that exists
// with the names between that folder and the last element that do not exist yet (outermost
// first), and what the last element is (a link there not followed). The folders above the last
// element are reached as the system reaches them, links and ".." followed: a path "out/" or
// "out/." is "out" in its folder, "/" is "." in "/".
struct Located {
    OpenFolder parent;
    std::vector<std::string> missing; // not empty: the last element is missing too
    std::string name;                 // the last element
    EntryInfo entry; // what it is in `parent` (kMissing when `missing` is not empty)
};

// Empties an open file for writing (`fd`, a regular file): 0, or -1 with errno.
int EmptyFile(int fd);
// Closes a descriptor of CreateNewFile or OpenExisting.
void CloseFile(int fd);
// The open descriptor a path names that stands for one of this process's own (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N: a shell's redirection or process substitution), or -1.
int OwnDescriptorNamed(const std::string& path);
// A copy of the descriptor `fd` for writing, not inherited; -1 with errno. What it is open on.
int CopyDescriptor(int fd);
EntryInfo DescribeDescriptor(int fd);
// Whether the descriptor `fd` is open for writing (a shell's `3<file` is not).
bool DescriptorWritable(int fd);
// The folder and the name under which the regular file open on `fd` lies, as the system knows
// it (Linux: /proc/self/fd), so that a descriptor the shell opened on a catalog's file is
// checked as that file's path would be; nothing where the system does not say.
struct DescriptorPlace {
    FileIdentity folder;
    std::string name;
};
std::optional<DescriptorPlace> PlaceOfDescriptor(int fd);
// Makes the descriptor of a FIFO or a device opened without waiting wait again on its writes.
void WaitOnWrites(int fd);
#ifdef _WIN32
// The HANDLE behind a descriptor of the C library (INVALID_HANDLE_VALUE for none).
void* HandleOfDescriptor(int fd);
// A file of the seam on a handle of its own to what the descriptor `fd` is open on (not open when
// none can be had), and a descriptor of the C library for writing, not inherited, on a handle of
// its own to what `file` is open on (`file` stays open as it is; -1 with errno when none can be
// had).
sys::File FileOfDescriptor(int fd);
int DescriptorOf(const sys::File& file);
#endif

} // namespace talvxml::cli
