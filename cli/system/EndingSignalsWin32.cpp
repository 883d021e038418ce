// The ending events on Windows: a console control handler for Ctrl-C, Ctrl-Break and a closed
// console (and the log-off and shut-down events a service gets). The system runs it on a thread
// of its own while the program goes on, so what it removes is kept under a lock; it then hands
// the event on, and the system's own handler ends the process as it would have
// (STATUS_CONTROL_C_EXIT). A program started with Ctrl-C ignored (CREATE_NEW_PROCESS_GROUP) gets
// no Ctrl-C event. Nothing runs when the process is terminated (TerminateProcess,
// taskkill /F), as nothing runs on POSIX for SIGKILL.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "system/EndingSignals.h"

namespace talvxml::cli::ending {

namespace {

std::mutex stateLock;
std::vector<std::wstring> madeFolders; // outermost first; the first `madeCount` are taken away
std::size_t madeCount = 0;
std::wstring pendingFile;

// `file` moved beside the outermost folder made: a file that the checker still has open is only
// marked for removal and keeps its name until the process has ended, and would keep its folder
// from being removed. False when it stays where it is.
bool MoveOutOfMadeFolders(const std::wstring& file, std::wstring& moved) {
    if (madeCount == 0) return false;
    const std::filesystem::path outermost(madeFolders.front());
    moved = (outermost.parent_path() / std::filesystem::path(file).filename()).native();
    return MoveFileExW(file.c_str(), moved.c_str(), 0) != 0;
}

BOOL WINAPI RemoveMadeAndEnd(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
    }
    const std::lock_guard<std::mutex> hold(stateLock);
    if (!pendingFile.empty()) {
        std::wstring moved;
        DeleteFileW(MoveOutOfMadeFolders(pendingFile, moved) ? moved.c_str() : pendingFile.c_str());
    }
    for (std::size_t i = madeCount; i > 0; --i) RemoveDirectoryW(madeFolders[i - 1].c_str());
    return FALSE; // the next handler, at last the system's, ends the process
}

} // namespace

void Install() {
    SetConsoleCtrlHandler(RemoveMadeAndEnd, TRUE);
}

void Restore() {
    SetConsoleCtrlHandler(RemoveMadeAndEnd, FALSE);
    const std::lock_guard<std::mutex> hold(stateLock);
    madeFolders.clear();
    madeCount = 0;
    pendingFile.clear();
}

void PublishFolder(std::size_t index, const std::filesystem::path& folder) {
    const std::lock_guard<std::mutex> hold(stateLock);
    if (madeFolders.size() <= index) madeFolders.resize(index + 1);
    madeFolders[index] = folder.native();
}

void SetFolderCount(std::size_t count) {
    const std::lock_guard<std::mutex> hold(stateLock);
    madeCount = count;
}

void PublishPending(const std::filesystem::path* file) {
    const std::lock_guard<std::mutex> hold(stateLock);
    pendingFile = file != nullptr ? file->native() : std::wstring();
}

} // namespace talvxml::cli::ending
