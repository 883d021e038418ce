// What the fuzzers share: reaching the builder's private metadata reader, a scratch folder that
// lives as long as the fuzzer, and a check that stops the fuzzer with a message.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "ExportMetadata.h"
#include "TALVXMLBuilder.h"

// The builder's friend, as the tests have it; the fuzzers do not link the tests' copy.
class TALVXMLBuilderTestAccess {
public:
    static void readMetadataFile(TALVXMLBuilder& b, const OXEUnicodeString& path, ExportMetadata& m) {
        b.readMetadataFile(path, m);
    }
};

namespace talvxml::fuzz {

// Stops the fuzzer (libFuzzer keeps the input as a crash) when `ok` is false.
inline void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// A folder for one fuzzer process, made on first use and removed at exit; in memory (/dev/shm)
// when the host has it, so that the document's flush to disk costs nothing.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        namespace fs = std::filesystem;
        const char* base = std::getenv("TALVXML_FUZZ_TMP");
        fs::path root = base != nullptr ? fs::path(base)
                        : fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                       : fs::temp_directory_path();
        fs::path made = root / ("talvxml-fuzz-" + std::to_string(getpid()));
        fs::create_directories(made);
        std::atexit([] {
            std::error_code error;
            fs::remove_all(ScratchFolder(), error);
        });
        return made;
    }();
    return folder;
}

} // namespace talvxml::fuzz
