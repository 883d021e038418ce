// Child processes on Windows, and what stands there for the POSIX ways of giving up root's
// rights; included by FaultSupport.h.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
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

// Runs `program` with `args` (UTF-8) and collects what it writes on stdout and stderr.
inline ChildResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    ChildResult result;
    const auto wide = [](const std::string& text) {
        const std::u8string u8(text.begin(), text.end());
        return std::filesystem::path(u8).wstring();
    };
    std::wstring commandLine = QuotedArgument(wide(program));
    for (const std::string& arg : args) commandLine += L" " + QuotedArgument(wide(arg));

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return result;
    if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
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
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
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
    if (!started) return result;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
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
#endif

} // namespace talvxml::test
