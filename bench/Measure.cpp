// Measurements for bench/run.sh.
//
//   talvxml_bench_measure run -- COMMAND [ARG...]
//       runs COMMAND (its stdout thrown away) and prints "SECONDS PEAK_RSS_KIB EXIT_CODE"
//   talvxml_bench_measure floor FOLDER DOCUMENT COPY fsync|nofsync
//       the floor of a conversion: lists FOLDER (every entry's name, as a conversion must) and
//       writes DOCUMENT's bytes to the new file COPY; with "fsync" the copy is written under a
//       temporary name, flushed to disk and renamed to COPY, as the converter does with its
//       document. Prints "SECONDS"
//   talvxml_bench_measure names FOLDER
//       prints "ENTRIES NAME_BYTES": the entries of FOLDER and the bytes of their names
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Every name of the folder, back to back; returns the number of entries.
std::size_t ListNames(const char* folder, std::string& names) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) Fail(std::string("cannot list ") + folder);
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

void Copy(const char* from, const std::string& to) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail(std::string("cannot open ") + from);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) Fail("cannot create " + to);
    std::vector<char> block(256 * 1024);
    for (;;) {
        const ssize_t got = read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail(std::string("cannot read ") + from);
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                write(out, block.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) Fail("cannot write " + to);
            done += put;
        }
    }
    close(in);
    if (close(out) != 0) Fail("cannot close " + to);
}

int Floor(const char* folder, const char* document, const std::string& copy, bool durable) {
    const auto start = std::chrono::steady_clock::now();
    std::string names;
    ListNames(folder, names);
    if (!durable) {
        Copy(document, copy);
    } else {
        const std::string temp = copy + ".tmp";
        Copy(document, temp);
        const int fd = open(temp.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) Fail("cannot flush " + temp);
        close(fd);
        if (rename(temp.c_str(), copy.c_str()) != 0) Fail("cannot rename " + temp);
        const std::size_t slash = copy.find_last_of('/');
        const std::string parent = slash == std::string::npos ? "." : copy.substr(0, slash);
        const int dir = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    std::printf("%.3f\n", Seconds(start));
    return 0;
}

int Names(const char* folder) {
    std::string names;
    const std::size_t count = ListNames(folder, names);
    std::printf("%zu %zu\n", count, names.size() - count);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && argc > 3 && std::string_view(argv[2]) == "--") return Run(argv + 3);
    if (mode == "floor" && argc == 6) {
        const std::string_view sync = argv[5];
        if (sync == "fsync" || sync == "nofsync")
            return Floor(argv[2], argv[3], argv[4], sync == "fsync");
    }
    if (mode == "names" && argc == 3) return Names(argv[2]);
    std::fprintf(stderr,
                 "usage: talvxml_bench_measure run -- COMMAND [ARG...]\n"
                 "       talvxml_bench_measure floor FOLDER DOCUMENT COPY fsync|nofsync\n"
                 "       talvxml_bench_measure names FOLDER\n");
    return 2;
}
