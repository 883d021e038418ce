// Measurements for bench/run.sh.
//
//   talvxml_bench_measure run -- COMMAND [ARG...]
//       runs COMMAND (its stdout thrown away) and prints "SECONDS PEAK_RSS_KIB EXIT_CODE"
//   talvxml_bench_measure floor durable|fair|memory FOLDER DOCUMENT COPY
//       the floor of a conversion, timed after DOCUMENT's bytes are read into memory: lists
//       FOLDER (every entry's name, as a conversion must) and writes those bytes to a new file
//       in 1 MiB writes. "durable": under a temporary name, the write-out of each 8 MiB started
//       at once (sync_file_range), flushed (fsync), renamed to COPY and the folder flushed, as
//       the converter makes its document last; "fair": the same, and before the writing every
//       metadata file of FOLDER (a name ending in "csv") opened relative to the folder,
//       inspected (fstat), read and closed; "memory": the bytes written to COPY and never
//       flushed, the floor of a disk that is never waited for. Prints "SECONDS"
//   talvxml_bench_measure names FOLDER
//       prints "ENTRIES NAME_BYTES STRUCTURE_NAME_BYTES": the entries of FOLDER, the bytes of
//       their names, and those of the structure files (not ending in "csv" or "txt")
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "talvxml_bench_measure: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

int Run(char** command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) Fail("cannot fork");
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execvp(command[0], command);
        std::fprintf(stderr, "talvxml_bench_measure: cannot run %s: %s\n", command[0],
                     std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) Fail("cannot wait");
    const double seconds = Seconds(start);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.3f %ld %d\n", seconds, usage.ru_maxrss, code);
    return 0;
}

// Every name of the folder, back to back, each ended by a NUL; returns the number of entries.
std::size_t ListNames(int folder, std::string& names) {
    const int copy = dup(folder); // closedir closes the descriptor it is given
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (dir == nullptr) Fail("cannot list the folder");
    std::size_t count = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names += name;
        names += '\0';
        ++count;
    }
    closedir(dir);
    return count;
}

int OpenFolder(const char* folder) {
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(std::string("cannot open ") + folder);
    return fd;
}

bool EndsWith(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Opens, inspects, reads and closes every metadata file among `names` (those ending in "csv"),
// relative to the folder's descriptor: what a conversion cannot do without.
void ReadMetadataFiles(int folder, const std::string& names) {
    std::vector<char> block(64 * 1024);
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.c_str() + at;
        const std::size_t size = std::strlen(name);
        at += size + 1;
        if (!EndsWith({name, size}, "csv")) continue;
        const int fd = openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) Fail(std::string("cannot open ") + name);
        struct stat info {};
        if (fstat(fd, &info) != 0) Fail(std::string("cannot inspect ") + name);
        const std::size_t want = std::min(block.size(), static_cast<std::size_t>(info.st_size));
        if (want > 0 && read(fd, block.data(), want) < 0) Fail(std::string("cannot read ") + name);
        close(fd);
    }
}

// The bytes of `path`, read before anything is timed.
std::vector<char> Contents(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(std::string("cannot open ") + path);
    struct stat info {};
    if (fstat(fd, &info) != 0) Fail(std::string("cannot inspect ") + path);
    std::vector<char> bytes(static_cast<std::size_t>(info.st_size));
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) Fail(std::string("cannot read ") + path);
        done += static_cast<std::size_t>(got);
    }
    close(fd);
    return bytes;
}

constexpr std::size_t kWriteSize = std::size_t{1} << 20;       // bytes a write(2)
constexpr std::size_t kWriteOutStretch = std::size_t{8} << 20; // bytes a write-out hint

// Writes `bytes` to the new file `path` in 1 MiB writes; with `hint` the write-out of each
// 8 MiB written is started at once (sync_file_range), as the converter does.
int WriteAll(const std::string& path, const std::vector<char>& bytes, bool hint) {
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) Fail("cannot create " + path);
    std::size_t started = 0;
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t size = std::min(kWriteSize, bytes.size() - done);
        const ssize_t put = write(out, bytes.data() + done, size);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) Fail("cannot write " + path);
        done += static_cast<std::size_t>(put);
#ifdef __linux__
        if (hint && done - started >= kWriteOutStretch) {
            sync_file_range(out, static_cast<off_t>(started), static_cast<off_t>(done - started),
                            SYNC_FILE_RANGE_WRITE);
            started = done;
        }
#else
        (void)hint;
        (void)started;
#endif
    }
    return out;
}

enum class FloorKind {
    kDurable, // listing, the bytes written with the write-out hint, fsync, rename, folder fsync
    kFair,    // the same, and every metadata file opened, inspected, read and closed
    kMemory,  // listing, the bytes written to the page cache only
};

int Floor(FloorKind kind, const char* folder, const char* document, const std::string& copy) {
    const std::vector<char> bytes = Contents(document);
    const auto start = std::chrono::steady_clock::now();
    const int dir = OpenFolder(folder);
    std::string names;
    ListNames(dir, names);
    if (kind == FloorKind::kFair) ReadMetadataFiles(dir, names);
    close(dir);
    if (kind == FloorKind::kMemory) {
        if (close(WriteAll(copy, bytes, false)) != 0) Fail("cannot close " + copy);
    } else {
        const std::string temp = copy + ".tmp";
        const int fd = WriteAll(temp, bytes, true);
        if (fsync(fd) != 0) Fail("cannot flush " + temp);
        if (close(fd) != 0) Fail("cannot close " + temp);
        if (rename(temp.c_str(), copy.c_str()) != 0) Fail("cannot rename " + temp);
        const std::size_t slash = copy.find_last_of('/');
        const std::string parent = slash == std::string::npos ? "." : copy.substr(0, slash);
        const int parentFd = OpenFolder(parent.c_str());
        if (fsync(parentFd) != 0) Fail("cannot flush " + parent);
        close(parentFd);
    }
    std::printf("%.3f\n", Seconds(start));
    return 0;
}

int Names(const char* folder) {
    const int dir = OpenFolder(folder);
    std::string names;
    const std::size_t count = ListNames(dir, names);
    close(dir);
    std::size_t structure = 0;
    for (std::size_t at = 0; at < names.size();) {
        const std::string_view name(names.c_str() + at);
        at += name.size() + 1;
        if (!EndsWith(name, "csv") && !EndsWith(name, "txt")) structure += name.size();
    }
    std::printf("%zu %zu %zu\n", count, names.size() - count, structure);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && argc > 3 && std::string_view(argv[2]) == "--") return Run(argv + 3);
    if (mode == "floor" && argc == 6) {
        const std::string_view kind = argv[2];
        if (kind == "durable") return Floor(FloorKind::kDurable, argv[3], argv[4], argv[5]);
        if (kind == "fair") return Floor(FloorKind::kFair, argv[3], argv[4], argv[5]);
        if (kind == "memory") return Floor(FloorKind::kMemory, argv[3], argv[4], argv[5]);
    }
    if (mode == "names" && argc == 3) return Names(argv[2]);
    std::fprintf(stderr,
                 "usage: talvxml_bench_measure run -- COMMAND [ARG...]\n"
                 "       talvxml_bench_measure floor durable|fair|memory FOLDER DOCUMENT COPY\n"
                 "       talvxml_bench_measure names FOLDER\n");
    return 2;
}
