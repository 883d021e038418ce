// What the hostile-input, I/O-fault and security tests share: acting without root's rights,
// child processes, looking at what a conversion left in its output folder, and the platform's
// seams for the faults a test cannot make the system cause.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Conversion.h"
#include "PLMBasicFileUtilities.h"
#include "PlatformFaults.h"
#include "TestSupport.h"

namespace talvxml::test {

// Sets the writer factory while it lives; the file writer comes back afterwards.
class WriterFactoryGuard {
public:
    explicit WriterFactoryGuard(PLMBasicFileUtilities::WriterFactory factory) {
        PLMBasicFileUtilities::SetWriterFactory(std::move(factory));
    }
    ~WriterFactoryGuard() { PLMBasicFileUtilities::SetWriterFactory(nullptr); }
    WriterFactoryGuard(const WriterFactoryGuard&) = delete;
    WriterFactoryGuard& operator=(const WriterFactoryGuard&) = delete;
};

// Puts faults into opening and reading metadata files while it lives.
class MetadataFaultGuard {
public:
    explicit MetadataFaultGuard(talvxml::faults::MetadataFaults faults) {
        talvxml::faults::SetMetadataFaults(std::move(faults));
    }
    ~MetadataFaultGuard() { talvxml::faults::SetMetadataFaults(nullptr); }
    MetadataFaultGuard(const MetadataFaultGuard&) = delete;
    MetadataFaultGuard& operator=(const MetadataFaultGuard&) = delete;
};

// Makes every SHA-256 digest fail while it lives.
class DigestFaultGuard {
public:
    DigestFaultGuard() { talvxml::faults::SetDigestFails(true); }
    ~DigestFaultGuard() { talvxml::faults::SetDigestFails(false); }
    DigestFaultGuard(const DigestFaultGuard&) = delete;
    DigestFaultGuard& operator=(const DigestFaultGuard&) = delete;
};

// Writes documents as on a file system without unnamed files while it lives: under their
// temporary names from the start.
class NamedFilesGuard {
public:
    NamedFilesGuard() { talvxml::faults::SetUnnamedFilesUnavailable(true); }
    ~NamedFilesGuard() { talvxml::faults::SetUnnamedFilesUnavailable(false); }
    NamedFilesGuard(const NamedFilesGuard&) = delete;
    NamedFilesGuard& operator=(const NamedFilesGuard&) = delete;
};

// True when the file system that holds `folder` makes unnamed files (O_TMPFILE), which a
// document is written to until it is complete.
inline bool UnnamedFilesWorkIn(const std::filesystem::path& folder) {
#ifdef O_TMPFILE
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
#else
    (void)folder;
    return false;
#endif
}

// The size of a regular file in `folder` that process `pid` holds open (the document it
// writes, named or not); -1 when it holds none there.
inline long long OpenFileSizeIn(pid_t pid, const std::filesystem::path& folder) {
    std::error_code error;
    const std::string prefix = std::filesystem::canonical(folder, error).string() + "/";
    if (error) return -1; // no such folder yet
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(it->path(), linkError).string();
        if (linkError || target.rfind(prefix, 0) != 0) continue;
        struct stat info {};
        if (stat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_size;
    }
    return -1;
}

// The unprivileged user and group most systems call "nobody".
inline constexpr uid_t kNobody = 65534;

// While it lives, a process that runs as root acts as "nobody", so that file permissions apply
// to it (root reads a mode-000 file and writes a read-only folder). Anyone else is unchanged,
// and permissions apply anyway. Only the effective ids change, and the destructor takes root
// back.
class ActAsNobody {
public:
    ActAsNobody() {
        if (geteuid() != 0) return;
        if (setegid(kNobody) != 0) return;
        if (seteuid(kNobody) != 0) {
            (void)setegid(0);
            return;
        }
        active_ = true;
    }
    ~ActAsNobody() {
        if (!active_) return;
        (void)seteuid(0);
        (void)setegid(0);
    }
    ActAsNobody(const ActAsNobody&) = delete;
    ActAsNobody& operator=(const ActAsNobody&) = delete;
    // False when root could not give up its rights: permission cases then prove nothing.
    static bool PermissionsApply() { return geteuid() != 0; }

private:
    bool active_ = false;
};

// Makes a folder that "nobody" can enter and write, for the output of an unprivileged run.
inline void OpenToEveryone(const std::filesystem::path& folder) {
    std::filesystem::permissions(folder, std::filesystem::perms::all);
}

// The names in `folder`, in byte order; empty when it cannot be listed.
inline std::vector<std::string> EntriesOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The temporary document files in `folder` (talvxml::IsTemporaryDocumentName).
inline std::vector<std::string> TemporaryFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : EntriesOf(folder)) {
        if (talvxml::IsTemporaryDocumentName(name)) found.push_back(name);
    }
    return found;
}

// A name of the kind a conversion gives its temporary document, the `n`th of them.
inline std::string TemporaryName(unsigned long long n) {
    char name[64];
    (void)std::snprintf(name, sizeof name, ".TALVXML.xml.%016llx.tmp", n);
    return name;
}

// How a child process ended and what it printed.
struct ChildResult {
    int exitCode = -1; // the exit status, or -1 when a signal ended it
    int signal = 0;    // the signal that ended it, or 0
    std::string out;   // what it wrote on stdout
    std::string err;   // what it wrote on stderr
};

// Runs `body` in a forked child whose stdout and stderr are collected through pipes (so that a
// file-size limit in the child does not touch them); the value `body` returns is the child's
// exit status. `started`, when given, runs in the parent with the child's id before the parent
// collects the output and waits (to signal or kill the child).
inline ChildResult RunInChild(const std::function<int()>& body,
                              const std::function<void(pid_t)>& started = nullptr) {
    ChildResult result;
    int out[2], err[2];
    if (pipe(out) != 0) return result;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (const int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    close(out[1]);
    close(err[1]);
    if (pid > 0) {
        if (started) started(pid);
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* texts[2] = {&result.out, &result.err};
        for (int open = 2; open > 0;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char block[4096];
                const ssize_t got = read(fds[i].fd, block, sizeof block);
                if (got > 0) {
                    texts[i]->append(block, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    close(out[0]);
    close(err[0]);
    return result;
}

#ifdef TALVXML_CLI_PATH
// Runs the command line with `args` in a child; `prepare` runs in the child just before the
// program starts (to set a limit or give up root's rights), `started` in the parent as for
// RunInChild.
inline ChildResult RunCli(std::vector<std::string> args,
                          const std::function<void()>& prepare = nullptr,
                          const std::function<void(pid_t)>& started = nullptr) {
    return RunInChild(
        [&]() -> int {
            static char program[] = TALVXML_CLI_PATH;
            // Opened before `prepare` gives up root's rights: the build tree may lie in a folder
            // that "nobody" cannot enter, and the program is then started from the open file.
            const int programFd = open(program, O_RDONLY | O_CLOEXEC);
            if (prepare) prepare();
            std::vector<char*> argv;
            argv.push_back(program);
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            if (programFd >= 0) fexecve(programFd, argv.data(), environ);
            std::perror("exec");
            return 127;
        },
        started);
}
#endif

// Gives up root's rights for good in a child process (see ActAsNobody); false when it could not.
inline bool BecomeNobody() {
    if (getuid() != 0 && geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

} // namespace talvxml::test
