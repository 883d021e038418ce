// A file opened for reading by its narrow path: how the metadata reader reads a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

// A regular file open for reading, closed when the object goes.
//
//     InputFile file;
//     std::error_code error;
//     if (file.Open(path.ConvertToChar(), error) == InputFile::Opened::kRegularFile) {
//         char block[4096];
//         file.Read(block, sizeof block, error);
//     }
class InputFile {
public:
    // What Open came to.
    enum class Opened {
        kRegularFile,   // open for reading
        kNotRegular,    // it is a FIFO, a device, a socket or a folder: not kept open
        kCannotOpen,    // it could not be opened; `error` says why
        kCannotInspect, // it was opened, but what it is could not be told; `error` says why
    };

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens the file at `path` without ever waiting on it, and keeps it open only when it is a
    // regular file. `error` is set to the system's error (SystemError.h: its errno class and its
    // words, on Windows the Win32 error's) when the result is kCannotOpen or kCannotInspect.
    Opened Open(const char* path, std::error_code& error);
#ifndef _WIN32
    // The same for the entry `name` of the folder open as the descriptor `folder` (openat): the
    // folder's path is not looked up again.
    Opened OpenAt(int folder, const char* name, std::error_code& error);
#endif

    // Reads up to `size` bytes: the number read, 0 at the end of the file, or -1 with the
    // system's error in `error`.
    std::int64_t Read(char* data, std::size_t size, std::error_code& error);

    // The file's size in bytes when it was opened (0 for what reports none, as /proc's files).
    std::uint64_t Size() const {
        return size_;
    }

private:
#ifndef _WIN32
    // Keeps `fd`, just opened, when it is a regular file.
    Opened Keep(int fd, std::error_code& error);
#endif
    std::uint64_t size_ = 0;
#ifdef _WIN32
    void* handle_ = nullptr; // a HANDLE
#else
    int fd_ = -1;
#endif
};
