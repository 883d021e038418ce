// Where rendered text goes: a string, or a fixed buffer written straight to a file descriptor.
// The descriptor form allocates nothing and calls only write(), so that a signal handler can
// render with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace talvxml::cli {

class ByteSink {
public:
    virtual void Put(std::string_view bytes) = 0;
    void Put(char c) { Put(std::string_view(&c, 1)); }

protected:
    ~ByteSink() = default;
};

// Appends to a string.
class StringSink final : public ByteSink {
public:
    using ByteSink::Put;
    void Put(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

// Collects up to 4 KiB and writes it to `fd` with write(), all of it, on Flush() or when full.
// The first error's errno is kept (0 when none); after an error nothing more is written.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    ~FdSink() { Flush(); }
    FdSink(const FdSink&) = delete;
    FdSink& operator=(const FdSink&) = delete;

    using ByteSink::Put;
    void Put(std::string_view bytes) override;
    void Flush();
    int error() const { return error_; }
    // The first error as the system gave it, for its words: errno's on POSIX; on Windows the
    // Win32 error behind the C run time's errno ("(a part of the file is locked by another
    // process)"). None when there was none.
    std::error_code systemError() const;

private:
    int fd_;
    int error_ = 0;
#ifdef _WIN32
    unsigned long systemCode_ = 0; // the Win32 error of the first failed write
#endif
    std::size_t used_ = 0;
    char buffer_[4096];
};

} // namespace talvxml::cli
