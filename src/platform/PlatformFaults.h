// Faults that a test puts into the platform layer where it cannot make the system fail itself:
// an I/O error or no kernel memory while a metadata file is opened or read, a failing digest, a
// file system without unnamed files; and the wait for a folder's lock, shortened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace talvxml::faults {

// How one metadata file misbehaves: opening it fails with `openError`, or its reads give the
// first `readBytes` bytes and then fail with `readError`. Zero errors: it behaves. With
// `grows`, another process appends lines to it faster than it is read: past the bytes it held,
// every read gives more. With `readChunk`, no read gives more than that many bytes, as a file
// system may give fewer than asked for (0: as many as asked for).
struct MetadataFault {
    int openError = 0;
    std::uint64_t readBytes = UINT64_MAX;
    int readError = 0;
    bool grows = false;
    std::size_t readChunk = 0;
};

// Decides, by the path it is opened as, how a metadata file misbehaves. An empty function
// (the default) puts no faults in.
using MetadataFaults = std::function<MetadataFault(std::string_view path)>;
void SetMetadataFaults(MetadataFaults faults);
// True while faults are set, so that a caller makes the path to look one up only then.
bool MetadataFaultsSet();
// The fault of the metadata file at `path`; none when no faults are set (one atomic load).
MetadataFault MetadataFaultOf(std::string_view path);

// While `fails` is true, every SHA-256 digest fails.
void SetDigestFails(bool fails);
bool DigestFails();

// While `fails` is true, flushing a folder or a whole file system fails with EIO, as on a disk
// that reports a write error only then.
void SetFolderFlushFails(bool fails);
bool FolderFlushFails();

// While `unavailable` is true, a document is written as on a file system without unnamed files:
// under its temporary name from the start.
void SetUnnamedFilesUnavailable(bool unavailable);
bool UnnamedFilesUnavailable();

// How long a document waits for its folder's shared lock while another holds the folder
// exclusively: kFolderLockWaitMilliseconds, unless a test sets a shorter wait.
inline constexpr int kFolderLockWaitMilliseconds = 10000;
void SetFolderLockWait(int milliseconds);
int FolderLockWait();

} // namespace talvxml::faults
