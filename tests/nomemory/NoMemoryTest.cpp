// A conversion that runs out of memory at any one of its allocations: the output folder it wrote
// into is left as it found it, empty, unlocked and with none of its descriptors held open, so
// that a batch that made the folder can take it away again. Its own program, as it replaces the
// global operator new: allocation number N of the thread that arms it throws std::bad_alloc.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <talvxml/Conversion.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "PlatformFaults.h"

namespace {

// Allocations of this thread left before one fails; -1: none fails.
thread_local long allocationsLeft = -1;
thread_local bool allocationFailed = false;

void* Allocate(std::size_t size) {
    if (allocationsLeft == 0) {
        allocationsLeft = -1;
        allocationFailed = true;
        throw std::bad_alloc();
    }
    if (allocationsLeft > 0) --allocationsLeft;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

// The entries of an open folder's listing other than "." and "..", or of this process's
// descriptors (/proc/self/fd, the listing's own one included).
std::size_t EntriesIn(const std::string& folder) {
    std::size_t count = 0;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") ++count;
    }
    closedir(dir);
    return count;
}

// Whether nothing in this process holds a lock on `folder`: its exclusive lock can be taken
// without waiting.
bool Unlocked(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

void WriteFile(const fs::path& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

class NoMemory : public ::testing::TestWithParam<bool> {};

// Every allocation of a conversion, one after another, is the one that fails; the document
// written under a temporary name from the start (the parameter) or without a name first.
TEST_P(NoMemory, AConversionLeavesItsOutputFolderEmptyAndFree) {
    const bool named = GetParam();
    talvxml::faults::SetUnnamedFilesUnavailable(named);
    const fs::path root = fs::path(::testing::TempDir()) /
                          ("talvxml-no-memory-" + std::to_string(getpid()) + (named ? "-n" : "-u"));
    fs::remove_all(root);
    const fs::path input = root / "valve";
    fs::create_directories(input);
    WriteFile(input / "valve.product", "assembly\n");
    WriteFile(input / "stem.shape3d", "stem\n");
    WriteFile(input / "seat.shape3d", "seat\n");
    WriteFile(input / "valve.csv", "\"UniqueID\";\"vq://valve\"\n\"Revision\";\"C\"\n");
    const std::string output = (root / "out").string();
    talvxml::ConversionOptions options;
    options.deferCommit = true;

    long failed = 0;
    for (long n = 0;; ++n) {
        fs::create_directories(output);
        const std::size_t descriptors = EntriesIn("/proc/self/fd");
        bool stopped = false;
        {
            allocationFailed = false;
            allocationsLeft = n;
            talvxml::ConversionResult result;
            try {
                result = talvxml::ConvertFolder(input.string(), output, options);
            } catch (const std::bad_alloc&) {
                stopped = true; // thrown past the library: its document went with the stack
            }
            allocationsLeft = -1;
            if (!allocationFailed) {
                ASSERT_EQ(result.status, 0) << result.reason;
                ASSERT_TRUE(result.pending.HoldsDocument());
                break; // every allocation has failed once
            }
            if (!stopped) {
                EXPECT_NE(result.status, 0) << "allocation " << n;
            }
        } // a waiting document, if any, goes here
        ++failed;
        EXPECT_EQ(EntriesIn(output), 0U) << "allocation " << n << ": a file left";
        EXPECT_TRUE(Unlocked(output)) << "allocation " << n << ": the folder's lock still held";
        EXPECT_EQ(EntriesIn("/proc/self/fd"), descriptors)
            << "allocation " << n << ": a descriptor left open";
        ASSERT_EQ(rmdir(output.c_str()), 0) << "allocation " << n;
        if (HasFailure()) {
            break; // one allocation's report is enough
        }
    }
    EXPECT_GT(failed, 10);
    talvxml::faults::SetUnnamedFilesUnavailable(false);
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Document, NoMemory, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("Named") : std::string("Unnamed");
                         });

} // namespace
