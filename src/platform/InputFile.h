// A file opened for reading by its narrow path: how the metadata reader reads a file.
#pragma once

#include <cstddef>
#include <cstdint>

// A regular file open for reading, closed when the object goes.
//
//     InputFile file;
//     if (file.Open(path.ConvertToChar()) == 0) { char block[4096]; file.Read(block, 4096, err); }
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens the file at `path` without ever waiting on it, and keeps it open only when it is a
    // regular file (not a FIFO, a device or a folder). Returns 0, or the errno value that says
    // why not (EINVAL when it is no regular file).
    int Open(const char* path);

    // Reads up to `size` bytes: the number read, 0 at the end of the file, or -1 with the errno
    // value in `error`.
    std::int64_t Read(char* data, std::size_t size, int& error);

private:
#ifdef _WIN32
    void* handle_ = nullptr; // a HANDLE
#else
    int fd_ = -1;
#endif
};
