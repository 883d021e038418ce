// The output document's file: written under a temporary name, moved into place only when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "XMLSink.h"

// A sink on a new file beside the final path. Commit makes the document durable and renames it
// to the final path in one step; a DocumentFile destroyed without a successful Commit removes
// its temporary file, so an earlier document at the final path is never touched by a failed or
// interrupted run.
class DocumentFile final : public XMLSink {
public:
    // Creates the temporary file (exclusively, in the final path's folder). Returns 0 and fills
    // `file`, or OXE_E_CREATE_DOCUMENT with the reason in OXEGetLastErrorText().
    static long Create(const std::string& finalPath, std::unique_ptr<DocumentFile>& file);

    ~DocumentFile() override;
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    long Write(const char* data, std::size_t size) override;

    // Flushes the file to disk, closes it and renames it to the final path (replacing a file or
    // a symbolic link of that name, never writing through it). Returns 0 or OXE_E_FINISH_DOCUMENT.
    long Commit();

    const std::string& TemporaryPath() const { return tempPath_; }

private:
#ifdef _WIN32
    using NativeFile = void*; // a HANDLE
#else
    using NativeFile = int; // a file descriptor
#endif
    DocumentFile(std::string finalPath, std::string tempPath, NativeFile fd);
    void Discard();

    std::string finalPath_;
    std::string tempPath_;
    NativeFile fd_;
    bool committed_ = false;
    static constexpr std::uint64_t kWriteOutStretch = 8 << 20; // bytes
    std::uint64_t written_ = 0;                                // bytes written so far
    std::uint64_t writeOutStart_ = 0; // where the write-out not yet started begins
};
