// Acting without root's rights and child processes on POSIX; included by FaultSupport.h.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifdef TALVXML_CLI_PATH
#include "commands/CommandLine.h"
#endif

namespace talvxml::test {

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

// Makes `folder` the temporary folder of this process (TMPDIR) while it lives, where the
// checker makes its own; the one before comes back afterwards.
class TemporaryFolderGuard {
public:
    explicit TemporaryFolderGuard(const std::filesystem::path& folder) {
        const char* before = std::getenv("TMPDIR");
        if (before != nullptr) before_ = before;
        had_ = before != nullptr;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderGuard() {
        if (had_) {
            setenv("TMPDIR", before_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    TemporaryFolderGuard(const TemporaryFolderGuard&) = delete;
    TemporaryFolderGuard& operator=(const TemporaryFolderGuard&) = delete;

private:
    bool had_ = false;
    std::string before_;
};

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

// Only Windows programs run under Wine.
inline bool UnderWine() {
    return false;
}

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

// Whether process `pid` catches `signal` (its SigCgt in /proc): its handlers are in place.
inline bool Catches(pid_t pid, int signal) {
    std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (status == nullptr) return false;
    char line[256];
    unsigned long long mask = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "SigCgt:", 7) == 0) mask = std::strtoull(line + 7, nullptr, 16);
    }
    (void)std::fclose(status);
    return ((mask >> (signal - 1)) & 1U) != 0;
}

// A moment at which a forked child stops, said through pipes, so that a test acts on the child
// at that moment however loaded the machine is: the child calls Reached() where the moment is
// (from a signal handler too), which says so and waits until the parent lets it go on; the
// parent waits for it with AwaitReached, then signals or kills the child, or lets it GoOn.
class ChildMoment {
public:
    ChildMoment() {
        if (pipe(reached_) != 0 || pipe(go_) != 0) reached_[0] = reached_[1] = go_[0] = go_[1] = -1;
    }
    ~ChildMoment() {
        for (const int fd : {reached_[0], reached_[1], go_[0], go_[1]}) {
            if (fd >= 0) close(fd);
        }
    }
    ChildMoment(const ChildMoment&) = delete;
    ChildMoment& operator=(const ChildMoment&) = delete;

    // In the child: says the moment is reached, then waits until the parent lets it go on (or
    // ends it). Only async-signal-safe calls.
    void Reached() const {
        (void)!write(reached_[1], "!", 1);
        char byte = 0;
        while (read(go_[0], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // In the parent: waits until the child has reached the moment; false when it ended first.
    bool AwaitReached() {
        if (reached_[1] >= 0) {
            close(reached_[1]); // the child's copy alone keeps it open
            reached_[1] = -1;
        }
        char byte = 0;
        ssize_t got = 0;
        while ((got = read(reached_[0], &byte, 1)) < 0 && errno == EINTR) {
        }
        return got == 1;
    }
    // In the parent: lets the child go on from the moment.
    void GoOn() const { (void)!write(go_[1], "!", 1); }

private:
    int reached_[2] = {-1, -1};
    int go_[2] = {-1, -1};
};

#ifdef TALVXML_CLI_PATH
// Runs the command line's own code, what the program runs, with `args` in a forked child, so that
// a test can stop it at a moment from inside (a trace line, a seam of the platform, a signal):
// `prepare` runs in the child first, `started` in the parent as for RunInChild.
inline ChildResult RunCommandLineInChild(const std::vector<std::string>& args,
                                         const std::function<void()>& prepare,
                                         const std::function<void(pid_t)>& started) {
    return RunInChild(
        [&]() -> int {
            if (prepare) prepare();
            std::vector<std::string> arguments{"talvxml"};
            arguments.insert(arguments.end(), args.begin(), args.end());
            return talvxml::cli::RunCommandLine(arguments);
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
