// Child processes on Windows, and what stands there for the POSIX ways of giving up root's
// rights; included by FaultSupport.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace talvxml::test {

// Windows has no root whose rights a test could give up for a while: the cases that need file
// permissions to stop the run are POSIX cases, and skip here.
class ActAsNobody {
public:
    static bool PermissionsApply() { return false; }
};
inline bool BecomeNobody() {
    return false;
}

// Windows has no file without a name: a document has its temporary name from the start.
inline bool UnnamedFilesWorkIn(const std::filesystem::path& /*folder*/) {
    return false;
}

// Sets the environment variable `name` of this process, which a child inherits, while it lives;
// the value before comes back afterwards.
class EnvironmentGuard {
public:
    EnvironmentGuard(std::wstring name, const std::wstring& value) : name_(std::move(name)) {
        wchar_t before[32768];
        const DWORD length = GetEnvironmentVariableW(name_.c_str(), before, 32768);
        had_ = length > 0 && length < 32768;
        if (had_) before_.assign(before, length);
        SetEnvironmentVariableW(name_.c_str(), value.c_str());
    }
    ~EnvironmentGuard() {
        SetEnvironmentVariableW(name_.c_str(), had_ ? before_.c_str() : nullptr);
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    std::wstring name_;
    bool had_ = false;
    std::wstring before_;
};

// Makes `folder` the temporary folder of this process (TMP, which GetTempPathW reads first)
// while it lives, where the checker makes its own; the one before comes back afterwards.
class TemporaryFolderGuard : public EnvironmentGuard {
public:
    explicit TemporaryFolderGuard(const std::filesystem::path& folder)
        : EnvironmentGuard(L"TMP", folder.wstring()) {}
};

// True when this process runs with an administrator's rights (elevated).
inline bool RunsAsAdministrator() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool known =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
    CloseHandle(token);
    return known && elevation.TokenIsElevated != 0;
}

// True under Wine, which runs these tests on Linux: a few cases are far slower there.
inline bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// `argument` quoted for a Windows command line, so that CommandLineToArgvW (and the C run
// time) give it back as it is.
inline std::wstring QuotedArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped; others stay as they are.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// Limits of a child's processor time and memory (0: none), set on a job object that holds it:
// on Windows a child past them is ended or refused the memory. Wine accepts them and enforces
// none.
struct ProcessLimits {
    std::uint64_t processorSeconds = 0;
    std::uint64_t memoryBytes = 0;
};

// A job object with `limits` that ends what it holds when it is closed; nullptr when it cannot
// be made.
inline HANDLE JobWith(const ProcessLimits& limits) {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (limits.processorSeconds > 0) {
        info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
        info.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
            static_cast<LONGLONG>(limits.processorSeconds) * 10'000'000; // 100 ns ticks
    }
    if (limits.memoryBytes > 0) {
        info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        info.ProcessMemoryLimit = static_cast<SIZE_T>(limits.memoryBytes);
    }
    if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info) == 0) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// How RunProgram starts a child.
struct ProgramStart {
    const ProcessLimits* limits = nullptr; // in a job object that holds it to them
    bool shareConsole = false; // on this process's console, where its control events reach it
                               // (else without one of its own)
    std::function<void(HANDLE process)> started; // run once it runs, before its output is read
};

// Runs `program` with `args` (UTF-8) and collects what it writes on stdout and stderr.
inline ChildResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                              const ProgramStart& how = {}) {
    const ProcessLimits* limits = how.limits;
    ChildResult result;
    const auto wide = [](const std::string& text) {
        const std::u8string u8(text.begin(), text.end());
        return std::filesystem::path(u8).wstring();
    };
    std::wstring commandLine = QuotedArgument(wide(program));
    for (const std::string& arg : args) commandLine += L" " + QuotedArgument(wide(arg));

    const HANDLE job = limits != nullptr ? JobWith(*limits) : nullptr;
    if (limits != nullptr && job == nullptr) {
        result.err = "no job object can be made";
        return result;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
        if (job != nullptr) CloseHandle(job);
        return result;
    }
    if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        if (job != nullptr) CloseHandle(job);
        return result;
    }
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    // In its job before it runs a single instruction.
    const DWORD flags =
        (how.shareConsole ? 0 : CREATE_NO_WINDOW) | (job != nullptr ? CREATE_SUSPENDED : 0);
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags,
                                        nullptr, nullptr, &startup, &process);
    if (started && job != nullptr) {
        if (AssignProcessToJobObject(job, process.hProcess) == 0) {
            TerminateProcess(process.hProcess, 125);
            result.err = "the child could not be put in its job object";
        }
        ResumeThread(process.hThread);
    }
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (started && how.started) how.started(process.hProcess);
    const auto drain = [](HANDLE pipe, std::string& text) {
        char block[4096];
        DWORD got = 0;
        while (::ReadFile(pipe, block, sizeof block, &got, nullptr) && got > 0)
            text.append(block, got);
    };
    std::thread errReader(drain, errRead, std::ref(result.err));
    drain(outRead, result.out);
    errReader.join();
    CloseHandle(outRead);
    CloseHandle(errRead);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (job != nullptr) CloseHandle(job);
    return result;
}

#ifdef TALVXML_CLI_PATH
// Runs the command line with `args` in a child process. A `prepare` step (a limit, giving up
// rights) has no Windows counterpart: the cases that need one are POSIX cases.
inline ChildResult RunCli(std::vector<std::string> args,
                          const std::function<void()>& prepare = nullptr) {
    if (prepare) return {};
    return RunProgram(TALVXML_CLI_PATH, args);
}

// The same, held to `limits` (see ProcessLimits).
inline ChildResult RunCliWithin(const ProcessLimits& limits, const std::vector<std::string>& args) {
    ProgramStart how;
    how.limits = &limits;
    return RunProgram(TALVXML_CLI_PATH, args, how);
}
#endif

} // namespace talvxml::test
