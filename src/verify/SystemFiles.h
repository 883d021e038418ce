// The few calls of the operating system that the checker makes itself: reading a document file
// without waiting on it, and making a private temporary folder. SystemFilesPosix.cpp makes them
// on POSIX, SystemFilesWin32.cpp on Windows; a port implements this header once more for its
// system. Paths are UTF-8 on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace talvxml::verify {

// A file open for reading. Move-only; closed when destroyed.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ReadOnlyFile(ReadOnlyFile&& other) noexcept
        : handle_(std::exchange(other.handle_, kNoHandle)) {}
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, kNoHandle);
        }
        return *this;
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() { Close(); }

    // Opens `path` (closing what was open) without ever waiting: a FIFO or a device opens at once
    // and is then no regular file. False with the system's reason in `error`.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return handle_ != kNoHandle; }
    // Whether the open file is a regular file, and its size now. False with the reason in
    // `error` when the system cannot say.
    bool Describe(bool& regular, std::uint64_t& size, std::string& error) const;
    // Reads up to `capacity` bytes into `into`, waiting out interruptions: the number read, 0 at
    // the end, or -1 with the reason in `error`.
    std::int64_t Read(char* into, std::size_t capacity, std::string& error);
    void Close();

private:
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t handle_ = kNoHandle; // the system's descriptor or handle
};

// A new folder in the system's temporary folder that only this user can enter, its name
// beginning with `prefix`. "" with the reason in `error` when none can be made.
std::string MakePrivateTemporaryFolder(const std::string& prefix, std::string& error);

// Whether a folder can be removed while a file in it is open, the file still read through its
// handle: so on POSIX; on Windows an open file keeps its folder.
bool OpenFilesCanBeRemoved();

} // namespace talvxml::verify
