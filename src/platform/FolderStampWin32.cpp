// Folder stamps on Win32: the folder opened as a folder (FILE_FLAG_BACKUP_SEMANTICS), its volume
// serial number and file index, and its last-write and change times as the file system keeps
// them for the folder itself.
//
// NTFS and ReFS move a folder's last-write and change times whenever an entry is added, removed
// or renamed. The times are read from the folder's own handle: the copy in its parent's index,
// which a listing of the parent (FindFirstFile) shows, is brought up to date lazily. File
// systems that keep no such times for folders (FAT, exFAT) give a stamp that is not known, so
// that the run always lists the folder again.
//
// The times come from the system clock, which moves in steps of the clock interrupt (15.625 ms
// by default): a stamp is taken once the folder's times are at least one step behind the clock,
// so that a change later in the same step cannot leave them as they are.
#include <windows.h>

#include <chrono>
#include <cwchar>
#include <thread>

#include "FolderStamp.h"
#include "Win32Files.h"

namespace talvxml {

namespace {

std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                     time.dwLowDateTime);
}

// The step of the system clock, in FILETIME ticks of 100 ns.
std::int64_t ClockStep() {
    DWORD adjustment = 0;
    DWORD increment = 0;
    BOOL disabled = FALSE;
    if (GetSystemTimeAdjustment(&adjustment, &increment, &disabled) == 0 || increment == 0) {
        return 156250; // 15.625 ms, the default
    }
    return increment;
}

// True for the file systems that move a folder's times when its entries change.
bool KeepsFolderTimes(HANDLE folder) {
    wchar_t name[MAX_PATH + 1] = {};
    if (GetVolumeInformationByHandleW(folder, nullptr, 0, nullptr, nullptr, nullptr, name,
                                      MAX_PATH + 1) == 0) {
        return false;
    }
    return std::wcscmp(name, L"NTFS") == 0 || std::wcscmp(name, L"ReFS") == 0;
}

FolderStamp Look(const OXEUnicodeString& folder) {
    FolderStamp stamp;
    const HANDLE handle = win32::OpenForAttributes(folder.NarrowView());
    if (handle == INVALID_HANDLE_VALUE) return stamp;
    BY_HANDLE_FILE_INFORMATION identity{};
    FILE_BASIC_INFO times{};
    const bool known =
        GetFileInformationByHandle(handle, &identity) != 0 &&
        GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) != 0 &&
        KeepsFolderTimes(handle);
    CloseHandle(handle);
    if (!known) return stamp;
    stamp.known = true;
    stamp.volume = identity.dwVolumeSerialNumber;
    stamp.file = (std::uint64_t{identity.nFileIndexHigh} << 32) | identity.nFileIndexLow;
    stamp.modified = times.LastWriteTime.QuadPart;
    stamp.changed = times.ChangeTime.QuadPart;
    return stamp;
}

} // namespace

FolderStamp TakeFolderStamp(const OXEUnicodeString& folder) {
    FolderStamp stamp = Look(folder);
    // Changed in the current step of the clock: wait until the clock is a step past it (with a
    // clock behind the folder's, the wait is given up soon).
    const std::int64_t step = ClockStep();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (stamp.known && std::chrono::steady_clock::now() < giveUp) {
        FILETIME clock{};
        GetSystemTimeAsFileTime(&clock);
        const std::int64_t now = Ticks(clock);
        if (stamp.modified + step <= now && stamp.changed + step <= now) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stamp = Look(folder);
    }
    return stamp;
}

} // namespace talvxml
