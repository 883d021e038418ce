// The ending and stopping events on Windows: a console control handler for Ctrl-C, Ctrl-Break, a
// closed console and the system's shut-down, what SIGINT, SIGTERM and SIGHUP are on POSIX
// (SignalsPosix.cpp). The system runs the handler on a thread of its own for each event while the
// program goes on.
//
// - A single conversion (Mode::kEnd): the removals, the console's code page set back, then the
//   event is handed on and the system's own handler ends the process as it would have
//   (STATUS_CONTROL_C_EXIT).
// - A batch (Mode::kStop): the first event asks it to stop. A closed console or a shut-down gives
//   the process about 5 s once the handler is called, and ends it when the handler returns: the
//   handler waits, within that time, for the batch's orderly stop to end; when it has not ended
//   by then, or at a second event, the stop is made at once: the command's thread (once no Hold
//   lives, or after a while) and the threads made known are suspended, the removals are made,
//   the last words said, the code page set back, and the process ends with 128 + the POSIX number
//   of the event's signal.
// - A log-off is no end: console programs that a service runs get CTRL_LOGOFF_EVENT whenever any
//   user logs off.
//
// What the handler does once threads are suspended must not take a lock they may hold: the
// process's heap is one (every Win32 call that takes a path converts it on the heap). So the
// removals open, list, rename and delete through ntdll's own calls (NtOpenFile,
// NtQueryDirectoryFile, NtSetInformationFile) on paths made in their NT form when they were
// registered, into static buffers; the message goes out with WriteFile and the process ends with
// TerminateProcess (no C run time, no DLL's detach). A program started with Ctrl-C ignored
// (CREATE_NEW_PROCESS_GROUP) gets no Ctrl-C event. Nothing runs when the process is terminated
// (TerminateProcess, taskkill /F), as nothing runs on POSIX for SIGKILL.
#include <talvxml/Conversion.h>
#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <string>

#include "output/Console.h"
#include "output/Messages.h"
#include "platform/Win32Paths.h"
#include "system/SignalState.h"
#include "system/Signals.h"

// ntdll's listing of a folder into the caller's buffer, which the SDK's user-mode headers leave
// out.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apcRoutine,
                                               PVOID apcContext, PIO_STATUS_BLOCK ioStatus,
                                               PVOID buffer, ULONG length,
                                               FILE_INFORMATION_CLASS informationClass,
                                               BOOLEAN singleEntry, PUNICODE_STRING fileName,
                                               BOOLEAN restartScan);

namespace talvxml::cli {

namespace {

// The signal number an event stands for, as on POSIX: 2 SIGINT, 15 SIGTERM, 1 SIGHUP.
int SignalOf(DWORD event) {
    return event == CTRL_C_EVENT ? 2 : (event == CTRL_BREAK_EVENT ? 15 : 1);
}

// What the system leaves the process after a closed console or a shut-down, less a margin: it
// ends the process about 5 s after the event.
constexpr DWORD kCloseMilliseconds = 4000;
// How long a second event waits for the command's thread to leave its Hold.
constexpr DWORD kHoldWaitMilliseconds = 2000;
// How long a single conversion's removals are tried again while a file is in use by a writer of
// this process (one that shares nothing, such as a document being written, goes once it is
// closed).
constexpr DWORD kInUseMilliseconds = 2000;

constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043);
// FileDispositionInformationEx (Windows 10 1709 and later), past what the headers' enumeration
// names.
const auto kFileDispositionInformationEx = std::bit_cast<FILE_INFORMATION_CLASS>(64);
constexpr ULONG kDispositionDelete = 0x1;
constexpr ULONG kDispositionPosixSemantics = 0x2;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The longest NT path the handler works with (a UNICODE_STRING holds 32,767 units).
constexpr std::size_t kMostPathUnits = 32767;
// The longest name of an entry (NTFS: 255 units) with room to spare.
constexpr std::size_t kMostNameUnits = 512;

} // namespace

struct SignalGuard::State::System {
    std::unique_ptr<std::atomic<HANDLE>[]> threads;
    HANDLE command = nullptr; // the thread that made the guard (kStop), to hold it too
};

namespace {

std::atomic<SignalGuard::State*> active{nullptr};
// Taken by each handler while it works with the guard's state, and by the guard's destructor
// while it takes the state away: a handler never works on a state that is gone.
SRWLOCK guardLock = SRWLOCK_INIT;
// Taken shared by each Hold (SignalGuard::Hold), exclusive by a second event's stop.
SRWLOCK holdLock = SRWLOCK_INIT;
thread_local unsigned holdDepth = 0;

// Set when a batch's guard goes: its orderly stop has ended. Made once, never closed, so that a
// handler still waiting on it never waits on a closed handle.
HANDLE BatchEnded() {
    static const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return ended;
}

// ---- The removals, on NT paths, into static buffers: nothing here allocates.

UNICODE_STRING Text(const wchar_t* text, std::size_t units) {
    const auto bytes = static_cast<USHORT>(units * sizeof(wchar_t));
    return UNICODE_STRING{bytes, bytes, const_cast<wchar_t*>(text)};
}

// Opens `name` (`units` long): an NT path, or a name in the folder `root`, a link as itself,
// sharing everything. Null when it cannot; `inUse` set when another handle that shares nothing
// keeps it from being opened.
HANDLE Open(HANDLE root, const wchar_t* name, std::size_t units, ACCESS_MASK access, ULONG options,
            bool& inUse) {
    UNICODE_STRING text = Text(name, units);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = NtOpenFile(&handle, access | SYNCHRONIZE, &attributes, &io, kShareAll,
                                       options | FILE_SYNCHRONOUS_IO_NONALERT |
                                           FILE_OPEN_FOR_BACKUP_INTENT | FILE_OPEN_REPARSE_POINT);
    if (status == kSharingViolation) inUse = true;
    return NT_SUCCESS(status) ? handle : nullptr;
}

// Marks the open `handle` deleted: its name goes at once where the file system deletes with
// POSIX semantics (NTFS on Windows 10 1709 and later), else when its last handle is closed.
bool MarkDeleted(HANDLE handle) {
    IO_STATUS_BLOCK io{};
    ULONG flags = kDispositionDelete | kDispositionPosixSemantics;
    if (NT_SUCCESS(NtSetInformationFile(handle, &io, &flags, sizeof flags,
                                        kFileDispositionInformationEx))) {
        return true;
    }
    BOOLEAN deleted = TRUE;
    return NT_SUCCESS(
        NtSetInformationFile(handle, &io, &deleted, sizeof deleted, FileDispositionInformation));
}

// Moves the open `handle` to `name` in the open folder `folder`, never over an existing entry.
bool MoveInto(HANDLE handle, HANDLE folder, const wchar_t* name, std::size_t units) {
    struct RenameInformation {
        BOOLEAN replaceIfExists;
        HANDLE rootDirectory;
        ULONG fileNameLength;
        wchar_t fileName[kMostNameUnits];
    };
    static RenameInformation rename;
    if (units > kMostNameUnits) return false;
    rename.replaceIfExists = FALSE;
    rename.rootDirectory = folder;
    rename.fileNameLength = static_cast<ULONG>(units * sizeof(wchar_t));
    std::memcpy(rename.fileName, name, units * sizeof(wchar_t));
    IO_STATUS_BLOCK io{};
    return NT_SUCCESS(
        NtSetInformationFile(handle, &io, &rename, sizeof rename, FileRenameInformation));
}

// The folder that holds the NT path `path`, into `folder`; its length, or 0 for a root. A
// drive's or share's root keeps its final "\" ("\??\C:\").
std::size_t ParentOf(const wchar_t* path, wchar_t (&folder)[kMostPathUnits + 1]) {
    const std::size_t length = std::wcslen(path);
    if (length > kMostPathUnits) return 0;
    std::size_t end = length;
    while (end > 0 && path[end - 1] == L'\\') --end;
    while (end > 0 && path[end - 1] != L'\\') --end;
    if (end <= 4) return 0; // "\??\" or less: nothing holds it
    // "\??\C:\" and "\??\UNC\server\share\" end in their separator; other folders do not.
    std::size_t separators = 0;
    for (std::size_t i = 4; i < end; ++i) separators += path[i] == L'\\' ? 1 : 0;
    const bool unc = std::wcsncmp(path + 4, L"UNC\\", 4) == 0;
    const bool root = unc ? separators <= 3 : separators <= 1;
    if (!root) --end;
    std::memcpy(folder, path, end * sizeof(wchar_t));
    folder[end] = L'\0';
    return end;
}

// The name after the last "\" of `path`, and its length in `units`.
const wchar_t* NameOf(const wchar_t* path, std::size_t& units) {
    const wchar_t* name = std::wcsrchr(path, L'\\');
    name = name == nullptr ? path : name + 1;
    units = std::wcslen(name);
    return name;
}

// The entries of an open folder, listed into `buffer` from its start: `each(name, units,
// attributes)` for each but "." and "..". False when none could be listed.
template <std::size_t kSize, class Each>
bool ForEachEntry(HANDLE folder, char (&buffer)[kSize], Each each) {
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
        IO_STATUS_BLOCK io{};
        const NTSTATUS status =
            NtQueryDirectoryFile(folder, nullptr, nullptr, nullptr, &io, buffer, kSize,
                                 FileDirectoryInformation, FALSE, nullptr, restart);
        if (!NT_SUCCESS(status)) return !restart;
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(buffer + at);
            const std::size_t units = entry->FileNameLength / sizeof(wchar_t);
            // The name runs past the structure's one-element array.
            const wchar_t* name = entry->FileName;
            const bool dots = (units == 1 && name[0] == L'.') ||
                              (units == 2 && name[0] == L'.' && name[1] == L'.');
            if (!dots) each(name, units, entry->FileAttributes);
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
}

// Whether the UTF-16 name is a temporary document's (talvxml::IsTemporaryDocumentName): such
// names are ASCII.
bool IsTemporaryDocument(const wchar_t* name, std::size_t units) {
    char narrow[kMostNameUnits];
    if (units >= sizeof narrow) return false;
    for (std::size_t i = 0; i < units; ++i) {
        if (name[i] > 0x7F) return false;
        narrow[i] = static_cast<char>(name[i]);
    }
    return IsTemporaryDocumentName(std::string_view(narrow, units));
}

// The deepest level below a private folder that is emptied: the checker's folder, its output
// folder and the document in it.
constexpr int kPrivateDepth = 3;
// One listing buffer a level (the first also lists an output folder's temporary documents).
alignas(8) char listing[kPrivateDepth][16384];

// The removals of one pass. `inUse` is set when an entry could not be opened because a handle
// that shares nothing holds it.
struct Remover {
    const SignalGuard::State& state;
    bool inUse = false;
    unsigned moved = 0; // entries moved out of a private folder, for their names

    static const wchar_t* PathOf(const RegisteredRemoval& slot) {
        return slot.systemPath.load(std::memory_order_acquire);
    }

    // Deletes the entry `name` of the open folder `parent`: a file or a link itself, or a folder
    // with what it holds down to `depth` levels below it. A file that another handle still holds
    // is first moved into `aside` (when given), so that its name leaves the folder at once.
    bool RemoveEntry(HANDLE parent, const wchar_t* name, std::size_t units, ULONG attributes,
                     int depth, HANDLE aside, const wchar_t* asideName) {
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (folder) {
            if (depth < 0) return false;
            const HANDLE handle =
                Open(parent, name, units, DELETE | FILE_LIST_DIRECTORY, FILE_DIRECTORY_FILE, inUse);
            if (handle == nullptr) return false;
            Empty(handle, depth - 1, aside, asideName);
            const bool gone = MarkDeleted(handle);
            NtClose(handle);
            return gone;
        }
        const HANDLE handle = Open(parent, name, units, DELETE, 0, inUse);
        if (handle == nullptr) return false;
        if (aside != nullptr) MoveAside(handle, aside, asideName);
        const bool gone = MarkDeleted(handle);
        NtClose(handle);
        return gone;
    }

    // Every entry of the open `folder` removed (RemoveEntry), listed again while a listing
    // removes something.
    void Empty(HANDLE folder, int depth, HANDLE aside, const wchar_t* asideName) {
        for (bool removed = true; removed;) {
            removed = false;
            ForEachEntry(
                folder, listing[depth + 1],
                [&](const wchar_t* name, std::size_t units, ULONG attributes) {
                    if (RemoveEntry(folder, name, units, attributes, depth, aside, asideName)) {
                        removed = true;
                    }
                });
        }
    }

    // Moves the open file `handle` into `aside` as "<asideName>-<n>", a name of its own.
    void MoveAside(HANDLE handle, HANDLE aside, const wchar_t* asideName) {
        wchar_t name[kMostNameUnits];
        const std::size_t length = std::wcslen(asideName);
        if (length + 12 > kMostNameUnits) return;
        std::memcpy(name, asideName, length * sizeof(wchar_t));
        std::size_t at = length;
        name[at++] = L'-';
        wchar_t digits[11];
        std::size_t count = 0;
        for (unsigned n = ++moved; n > 0 || count == 0; n /= 10) {
            digits[count++] = static_cast<wchar_t>(L'0' + n % 10);
        }
        while (count > 0) name[at++] = digits[--count];
        (void)MoveInto(handle, aside, name, at);
    }

    // A file: deleted; one still open elsewhere (the document the checker reads) is first moved
    // beside the outermost folder registered for removal, which it would keep from going.
    void File(const RegisteredRemoval& slot) {
        const wchar_t* path = PathOf(slot);
        if (path == nullptr || *path == L'\0') return;
        const HANDLE handle =
            Open(nullptr, path, std::wcslen(path), DELETE, FILE_NON_DIRECTORY_FILE, inUse);
        if (handle == nullptr) return;
        if (const RegisteredRemoval* outermost = OutermostFolder()) {
            static wchar_t beside[kMostPathUnits + 1];
            const std::size_t length = ParentOf(PathOf(*outermost), beside);
            const HANDLE folder = length == 0 ? nullptr
                                              : Open(nullptr, beside, length, FILE_ADD_FILE,
                                                     FILE_DIRECTORY_FILE, inUse);
            if (folder != nullptr) {
                std::size_t units = 0;
                const wchar_t* name = NameOf(path, units);
                (void)MoveInto(handle, folder, name, units);
                NtClose(folder);
            }
        }
        (void)MarkDeleted(handle);
        NtClose(handle);
    }

    // The first folder registered to go while empty: the outermost a command made.
    const RegisteredRemoval* OutermostFolder() const {
        for (std::size_t i = 0; i < state.slotCount; ++i) {
            const RegisteredRemoval& slot = state.slots[i];
            if (slot.path.load(std::memory_order_acquire) != nullptr &&
                slot.what.load() == Removal::kEmptyFolder && PathOf(slot) != nullptr &&
                *PathOf(slot) != L'\0') {
                return &slot;
            }
        }
        return nullptr;
    }

    // This process's temporary documents in the folder (every one there: Windows folders have no
    // lock of the kind POSIX writers hold, and a live writer's document, which shares nothing,
    // cannot be opened to be deleted).
    void OwnTemporaryDocuments(const RegisteredRemoval& slot) {
        const wchar_t* path = PathOf(slot);
        if (path == nullptr || *path == L'\0') return;
        const HANDLE folder =
            Open(nullptr, path, std::wcslen(path), FILE_LIST_DIRECTORY, FILE_DIRECTORY_FILE, inUse);
        if (folder == nullptr) return;
        ForEachEntry(
            folder, listing[0], [&](const wchar_t* name, std::size_t units, ULONG attributes) {
                if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
                    !IsTemporaryDocument(name, units)) {
                    return;
                }
                if (const HANDLE file =
                        Open(folder, name, units, DELETE, FILE_NON_DIRECTORY_FILE, inUse)) {
                    (void)MarkDeleted(file);
                    NtClose(file);
                }
            });
        NtClose(folder);
    }

    // A private folder and what it holds: a file still open (the document the checker reads) is
    // moved into the folder that holds the private one first, under a name of its own, and goes
    // from there when the process ends.
    void PrivateFolder(const RegisteredRemoval& slot) {
        const wchar_t* path = PathOf(slot);
        if (path == nullptr || *path == L'\0') return;
        static wchar_t holder[kMostPathUnits + 1];
        const std::size_t length = ParentOf(path, holder);
        const HANDLE aside =
            length == 0 ? nullptr
                        : Open(nullptr, holder, length, FILE_ADD_FILE, FILE_DIRECTORY_FILE, inUse);
        std::size_t units = 0;
        const wchar_t* name = NameOf(path, units);
        const HANDLE folder = Open(nullptr, path, std::wcslen(path), DELETE | FILE_LIST_DIRECTORY,
                                   FILE_DIRECTORY_FILE, inUse);
        if (folder != nullptr) {
            // The private folder is the first of its kPrivateDepth levels.
            Empty(folder, kPrivateDepth - 2, aside, name);
            (void)MarkDeleted(folder);
            NtClose(folder);
        }
        if (aside != nullptr) NtClose(aside);
    }

    // A folder, which goes only while it is empty.
    void EmptyFolder(const RegisteredRemoval& slot) { DeleteFolder(PathOf(slot)); }
    void FolderOfFile(const RegisteredRemoval& slot) {
        static wchar_t folder[kMostPathUnits + 1];
        if (PathOf(slot) != nullptr && ParentOf(PathOf(slot), folder) != 0) DeleteFolder(folder);
    }
    void DeleteFolder(const wchar_t* path) {
        if (path == nullptr || *path == L'\0') return;
        if (const HANDLE folder =
                Open(nullptr, path, std::wcslen(path), DELETE, FILE_DIRECTORY_FILE, inUse)) {
            (void)MarkDeleted(folder);
            NtClose(folder);
        }
    }
};

// Every removal once; true when something was left because a writer of this process that shares
// nothing held it.
bool RemoveAllOnce(const SignalGuard::State& state) {
    Remover remover{state};
    RemoveRegistered(state, remover);
    return remover.inUse;
}

// The removals, tried again for a while as long as a file is in use (a single conversion's other
// threads go on meanwhile, and close what they write).
void RemoveAllWaiting(const SignalGuard::State& state) {
    const ULONGLONG until = GetTickCount64() + kInUseMilliseconds;
    while (RemoveAllOnce(state) && GetTickCount64() < until) Sleep(20);
}

void PutToStderr(const char* text) {
    DWORD written = 0;
    (void)WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)),
                    &written, nullptr);
}

// A second event, or a closed console whose orderly stop did not end in time: the batch ends at
// once. Called with guardLock held.
[[noreturn]] void StopAtOnce(SignalGuard::State& state, int signal) {
    // The command's thread is held only outside what a Hold covers (a report row written).
    bool held = false;
    for (DWORD waited = 0; waited < kHoldWaitMilliseconds; ++waited) {
        if ((held = TryAcquireSRWLockExclusive(&holdLock) != 0)) break;
        Sleep(1);
    }
    if (state.system->command != nullptr) (void)SuspendThread(state.system->command);
    for (unsigned i = 0; i < state.threadCount; ++i) {
        if (const HANDLE thread = state.system->threads[i].load(); thread != nullptr) {
            (void)SuspendThread(thread);
        }
    }
    (void)RemoveAllOnce(state);
    // Not when the command's thread may be in the middle of writing a row.
    if (held) state.SayLastWords();
    PutToStderr(kMessageStart);
    PutToStderr("stopped at once by a second signal\n");
    RestoreConsole();
    (void)TerminateProcess(GetCurrentProcess(), static_cast<UINT>(ExitCodeOfSignal(signal)));
    for (;;) Sleep(INFINITE); // TerminateProcess does not return for this process
}

BOOL WINAPI OnEvent(DWORD event) {
    // A service's console program hears every user's log-off: it is not its own end.
    if (event == CTRL_LOGOFF_EVENT) return TRUE;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
        event != CTRL_SHUTDOWN_EVENT) {
        return FALSE;
    }
    const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT;
    const int signal = SignalOf(event);
    AcquireSRWLockExclusive(&guardLock);
    SignalGuard::State* state = active.load();
    if (state == nullptr) {
        ReleaseSRWLockExclusive(&guardLock);
        return FALSE;
    }
    if (state->mode == SignalGuard::Mode::kEnd) {
        RemoveAllWaiting(*state);
        ReleaseSRWLockExclusive(&guardLock);
        RestoreConsole();
        return FALSE; // the next handler, at last the system's, ends the process
    }
    if (!state->FirstStop(signal)) StopAtOnce(*state, signal);
    ReleaseSRWLockExclusive(&guardLock);
    if (!closing) return TRUE;
    // The system ends the process when this returns: first the orderly stop, within its time.
    if (WaitForSingleObject(BatchEnded(), kCloseMilliseconds) == WAIT_OBJECT_0) {
        Sleep(kCloseMilliseconds); // the command's thread ends the process with its exit code
        return TRUE;
    }
    AcquireSRWLockExclusive(&guardLock);
    if (SignalGuard::State* still = active.load(); still != nullptr) StopAtOnce(*still, signal);
    ReleaseSRWLockExclusive(&guardLock);
    return TRUE;
}

} // namespace

void StoreSystemPath(RegisteredRemoval& slot, const char* path) {
    std::wstring& text = slot.systemText[slot.nextText];
    slot.nextText ^= 1U;
    text = win32::ExtendedPath(path);
    // "\\?\C:\..." and "\\.\..." as ntdll takes them, "\??\C:\..."; a path that could not be made
    // absolute is none.
    if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) {
        text[1] = L'?';
        text[2] = L'?';
    } else if (!text.starts_with(L"\\??\\")) {
        text.clear();
    }
    slot.systemPath.store(text.c_str(), std::memory_order_release);
}

SignalGuard::State::~State() {
    delete system;
}

SignalGuard::SignalGuard(Mode mode, std::size_t slots, unsigned threads)
    : state_(std::make_unique<State>(mode, slots, threads)) {
    state_->system = new State::System();
    State::System& system = *state_->system;
    system.threads = std::make_unique<std::atomic<HANDLE>[]>(threads);
    for (unsigned i = 0; i < threads; ++i) system.threads[i].store(nullptr);
    if (mode == Mode::kStop) {
        (void)DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                              &system.command, THREAD_SUSPEND_RESUME, FALSE, 0);
        if (BatchEnded() != nullptr) (void)ResetEvent(BatchEnded());
    }
    active.store(state_.get());
    SetConsoleCtrlHandler(OnEvent, TRUE);
}

SignalGuard::~SignalGuard() {
    SetConsoleCtrlHandler(OnEvent, FALSE);
    // A handler that runs now ends before the state goes.
    AcquireSRWLockExclusive(&guardLock);
    active.store(nullptr);
    ReleaseSRWLockExclusive(&guardLock);
    State::System& system = *state_->system;
    if (state_->mode == Mode::kStop && BatchEnded() != nullptr) (void)SetEvent(BatchEnded());
    for (unsigned i = 0; i < state_->threadCount; ++i) {
        if (const HANDLE thread = system.threads[i].exchange(nullptr); thread != nullptr) {
            CloseHandle(thread);
        }
    }
    if (system.command != nullptr) CloseHandle(system.command);
}

void SignalGuard::WorkerStarted(unsigned thread) {
    if (thread >= state_->threadCount) return;
    const HANDLE handle = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetCurrentThreadId());
    if (const HANDLE old = state_->system->threads[thread].exchange(handle); old != nullptr) {
        CloseHandle(old);
    }
}

void SignalGuard::WorkerEnding(unsigned thread) {
    if (thread >= state_->threadCount) return;
    if (const HANDLE handle = state_->system->threads[thread].exchange(nullptr);
        handle != nullptr) {
        CloseHandle(handle);
    }
}

void SignalGuard::IgnoreBrokenPipes() {}

SignalGuard::Hold::Hold() {
    if (active.load() == nullptr) return;
    counted_ = true;
    if (holdDepth++ == 0) {
        AcquireSRWLockShared(&holdLock);
        lock_ = &holdLock;
    }
}

SignalGuard::Hold::~Hold() {
    if (!counted_) return;
    --holdDepth;
    if (lock_ != nullptr) ReleaseSRWLockShared(static_cast<PSRWLOCK>(lock_));
}

} // namespace talvxml::cli
