// The output document's file: written under a temporary name, moved into place only when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "XMLSink.h"

// A sink on a new file beside the final path. Commit makes the document durable and renames it
// to the final path in one step; a DocumentFile destroyed without a successful Commit or Rename
// removes its temporary file, so an earlier document at the final path is never touched by a
// failed or interrupted run.
//
// Where the file system allows, the file has no name at all while it is written (O_TMPFILE): a
// process killed half-way leaves nothing. It gets its temporary name only when it is closed,
// just before the rename. Elsewhere, and always on Windows (which has no such file), it is made
// under its temporary name from the start.
//
// For many documents at once the steps of Commit can also be taken one by one: Close each file,
// Flush them (or FlushOwnFileSystem once), Rename each, then FlushOwnFolder each.
//
// The folder is opened once, by Create, and every later step works in that open folder, so that
// a host that changes its current folder (or renames the folder's parents) changes nothing.
// While the file may have a name there (from Create until it is renamed or discarded) the
// document holds the folder's shared lock (flock on POSIX): a writer that removes the temporary
// documents a killed run left (see PendingDocument in Conversion.h) does so only while it takes the
// folder's exclusive lock, so that it never removes the document of a live writer.
class DocumentFile final : public XMLSink {
public:
    // Creates the file (unnamed, or exclusively under its temporary name, in the final path's
    // folder). Returns 0 and fills `file`, or OXE_E_CREATE_DOCUMENT with the reason in
    // OXEGetLastErrorText().
    static long Create(const std::string& finalPath, std::unique_ptr<DocumentFile>& file);

    ~DocumentFile() override;
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    long Write(const char* data, std::size_t size) override;

    // Flushes the file to disk, closes it and renames it to the final path (replacing a file or
    // a symbolic link of that name, never writing through it), then flushes the folder so that
    // the rename lasts. Returns 0 or OXE_E_FINISH_DOCUMENT (the temporary file is then removed).
    long Commit();

    // Ends the writing without flushing: the file is given its temporary name if it has none
    // yet, closed, and stays under that name. Returns 0, or OXE_E_FINISH_DOCUMENT when naming or
    // closing reports a failure (the file is removed).
    long Close();
    // Flushes the file's bytes to disk, open or closed. Returns 0 or OXE_E_FINISH_DOCUMENT.
    long Flush();
    // Closes the file if it is open and renames it to the final path, flushing neither: the
    // rename lasts once FlushFolder(Folder()) succeeds. Returns 0 or OXE_E_FINISH_DOCUMENT (the
    // temporary file is then removed).
    long Rename();
    // Rename for a host that replaces many earlier documents at once and frees them later: an
    // earlier document of the final name (a file or a link: a host calls it where it found one)
    // is exchanged with this one in one step (renameat2 with RENAME_EXCHANGE), so that the final
    // name is never without a document, and stays under the temporary name instead of being
    // freed now; RemoveReplaced removes it once the rename lasts. The same as Rename where the
    // final name holds nothing, or where the system or the file system exchanges no names
    // (Windows; a file system that refuses it). Returns 0 or OXE_E_FINISH_DOCUMENT.
    long RenameKeepingReplaced();
    // Removes the earlier document that RenameKeepingReplaced kept, and gives the folder's
    // shared lock back; nothing when it kept none. Returns 0 or OXE_E_FINISH_DOCUMENT (the file
    // stays, a temporary document that the next batch into the folder removes).
    long RemoveReplaced();
    // True while RenameKeepingReplaced's earlier document waits under the temporary name.
    bool KeepsReplaced() const { return replaced_; }
    // Removes the temporary file, unless it was renamed; later calls do nothing.
    void Discard();

    // Empty while the file has no name yet (until Close).
    const std::string& TemporaryPath() const { return tempPath_; }
    const std::string& FinalPath() const { return finalPath_; }
    // The folder of the final path (and of the temporary file).
    std::string Folder() const;

    // Flushes the folder the file was made in (opened by Create) to disk, so that the rename
    // lasts; and the file system that holds it. Each returns 0 or OXE_E_FINISH_DOCUMENT.
    long FlushOwnFolder();
    long FlushOwnFileSystem();
    // Which file system holds the folder (its device; on Windows its volume's serial number),
    // looked at once, so that documents of one file system are flushed by one
    // FlushOwnFileSystem; 0 when it cannot be told (a file system of its own, as far as a host
    // can tell).
    std::uint64_t FileSystemId();

    // Flushes `folder` itself to disk, so that the renames done in it last. Returns 0 or
    // OXE_E_FINISH_DOCUMENT.
    static long FlushFolder(const std::string& folder);
    // Flushes everything written to the file system that holds `path`, without waiting on what
    // `path` is (a FIFO or a device: the file system that holds it). Returns 0 or
    // OXE_E_FINISH_DOCUMENT.
    static long FlushFileSystem(const std::string& path);
    // True when the listed `name` names the file `finalName` of the same folder: the same bytes;
    // on Windows, whose file systems match names regardless of case, also the same but for the
    // case of ASCII letters ("talvxml.xml" is the file that "TALVXML.xml" replaces).
    static bool IsFinalName(std::string_view name, std::string_view finalName);
    // True when `name` is a temporary name that Create makes for a document named `finalName`
    // (".TALVXML.xml.<16 hexadecimal digits>.tmp" for "TALVXML.xml").
    static bool IsTemporaryName(std::string_view name, std::string_view finalName) noexcept;

private:
#ifdef _WIN32
    using NativeFile = void*; // a HANDLE; nullptr when closed
    // The folder as an absolute extended path, made once by Create (Windows renames and removes
    // files by their paths).
    struct NativeFolder {
        std::wstring folder, temporary, final;
    };
#else
    using NativeFile = int; // a file descriptor; -1 when closed
    // The open folder and the names in it.
    struct NativeFolder {
        int fd = -1;
        std::string temporary, final; // the temporary name is empty while the file has none
        bool locked = false;          // the folder's shared lock is held
    };
#endif
    DocumentFile(std::string finalPath, std::string tempPath, NativeFile fd, NativeFolder folder)
        : finalPath_(std::move(finalPath)),
          tempPath_(std::move(tempPath)),
          fd_(fd),
          folder_(std::move(folder)) {}
#ifndef _WIN32
    // Gives an unnamed file a temporary name that nothing else has. Returns 0 or
    // OXE_E_FINISH_DOCUMENT. (A Windows document has its temporary name from the start.)
    long GiveName();
    // Gives the folder's shared lock back (the file has a name there no more).
    void Unlock();
#endif

    std::string finalPath_;
    std::string tempPath_;
    NativeFile fd_;
    NativeFolder folder_;
    bool renamed_ = false;
    bool discarded_ = false;
    bool replaced_ = false; // RenameKeepingReplaced left the earlier document under tempPath_
    std::uint64_t fileSystem_ = 0; // FileSystemId, once looked at
    bool fileSystemKnown_ = false;
    static constexpr std::uint64_t kWriteOutStretch = 8 << 20; // bytes
    std::uint64_t written_ = 0;                                // bytes written so far
    std::uint64_t writeOutStart_ = 0; // where the write-out not yet started begins
#ifdef _WIN32
    bool flushed_ = false; // flushed since the last write: Rename flushes first otherwise
#endif
};
