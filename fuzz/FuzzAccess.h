// What the fuzzers share: reading the input, reaching the builder's private metadata reader, a
// scratch folder that lives as long as the fuzzer, and a check that stops the fuzzer with a
// message.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "ExportMetadata.h"
#include "TALVXMLBuilder.h"
#include "TALVXMLBuilderTestAccess.h" // tests/support: the builder's friend, as the tests have it

namespace talvxml::fuzz {

// Reads a fuzz input from the front: single bytes, and byte strings whose length a byte gives.
// Past the end, bytes are 0 and strings empty.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return size_ == 0; }
    std::uint8_t Byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    std::string Bytes(std::size_t most) {
        std::size_t length = Byte() % (most + 1);
        if (length > size_) length = size_;
        std::string bytes(reinterpret_cast<const char*>(data_), length);
        data_ += length;
        size_ -= length;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Stops the fuzzer (libFuzzer keeps the input as a crash) when `ok` is false.
inline void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// A folder for one fuzzer process, made on first use and removed at exit; in memory (/dev/shm)
// when the host has it, so that the document's flush to disk costs nothing. The path is never
// destroyed: the removal at exit, registered before a static's destructor would be, runs after
// it and still reads the path.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path& folder = *new std::filesystem::path([] {
        namespace fs = std::filesystem;
        const char* base = std::getenv("TALVXML_FUZZ_TMP");
        fs::path root = base != nullptr                ? fs::path(base)
                        : fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                       : fs::temp_directory_path();
        fs::path made = root / ("talvxml-fuzz-" + std::to_string(getpid()));
        fs::create_directories(made);
        std::atexit([] {
            std::error_code error;
            fs::remove_all(ScratchFolder(), error);
        });
        return made;
    }());
    return folder;
}

// Makes `folder` the system's temporary folder for this process (TMPDIR on POSIX, TMP on
// Windows), where the checker makes its own.
inline void UseAsTemporaryFolder(const std::filesystem::path& folder) {
#ifdef _WIN32
    SetEnvironmentVariableW(L"TMP", folder.c_str());
#else
    setenv("TMPDIR", folder.c_str(), 1);
#endif
}

} // namespace talvxml::fuzz
