// The console on Windows: UTF-16 arguments as UTF-8, UTF-8 output, escape sequences on stderr.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "output/Console.h"

namespace talvxml::cli {

namespace {

// The console's output code page before the program set it; 0 once it is set back (or never
// set).
std::atomic<UINT> outputCodePageBefore{0};
std::terminate_handler terminateBefore = nullptr;

void RestoreAtExit() {
    RestoreConsole();
}

[[noreturn]] void RestoreAndTerminate() {
    RestoreConsole();
    if (terminateBefore != nullptr) terminateBefore();
    std::abort();
}

std::string Utf8(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    text.pop_back(); // the terminating NUL
    return text;
}

} // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

void PrepareOutput() {
    // The bytes go out as they are: no "\r\n" for "\n", as on POSIX.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if (GetConsoleWindow() != nullptr) {
        const UINT before = GetConsoleOutputCP();
        // Only with the promise to set it back: the console outlives the program. (A console
        // event's handler sets it back itself: the process it ends runs no exit handlers.)
        if (before != 0 && std::atexit(RestoreAtExit) == 0) {
            outputCodePageBefore.store(before);
            terminateBefore = std::set_terminate(RestoreAndTerminate);
            SetConsoleOutputCP(CP_UTF8);
        }
        // The progress bar's escape sequences ("\r\033[K").
        const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
        DWORD mode = 0;
        if (GetConsoleMode(err, &mode) != 0) {
            SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
}

void RestoreConsole() noexcept {
    if (const UINT before = outputCodePageBefore.exchange(0); before != 0) {
        SetConsoleOutputCP(before);
    }
}

void WriteToStderr(std::string_view text) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk =
            text.size() > (DWORD{1} << 20) ? DWORD{1} << 20 : static_cast<DWORD>(text.size());
        if (WriteFile(err, text.data(), chunk, &written, nullptr) == 0 || written == 0) return;
        text.remove_prefix(written);
    }
}

bool StderrIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::size_t TerminalWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0) {
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        if (width > 0) return static_cast<std::size_t>(width);
    }
    return 80;
}

} // namespace talvxml::cli
