// What looking at, reading and moving a file takes on Win32: a file or folder opened for its
// attributes (folder identity and stamp, the folder flush), telling a file of data on a disk from
// anything else and reading it (the metadata reader's InputFile, the checker's ReadOnlyFile), and
// the one move that replaces (the document's, and the file-system seam's Rename).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace talvxml::win32 {

// Opens `path` (UTF-8, in its extended form) for reading its attributes only, a folder too
// (FILE_FLAG_BACKUP_SEMANTICS, which asks for no privilege; no right to list it is needed),
// links and junctions followed, sharing everything with others. INVALID_HANDLE_VALUE with
// GetLastError() set when it cannot.
void* OpenForAttributes(std::string_view path);

// What an open handle is: `regular` when it is a file of data on a disk (not a folder, a
// device, a console or a pipe), then with its size now. False with GetLastError() set when the
// system cannot say.
bool DescribeOpenFile(void* handle, bool& regular, std::uint64_t& size);

// Reads up to `size` bytes (at most 1 GiB at once) from `handle`: the number read, 0 at the end,
// or -1 with GetLastError() set.
std::int64_t ReadSome(void* handle, char* data, std::size_t size);

// How often MoveReplacing tries a move that a sharing violation or a denied access refuses, and
// how long it waits before the second try; each later wait is twice the one before (10, 20, 40,
// 80, 160 and 320 ms: 0.63 s in all before it gives up).
inline constexpr int kMoveAttempts = 7;
inline constexpr std::chrono::milliseconds kFirstMoveWait{10};

// Moves the file `from` onto `to` (both in extended form) in one step: MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, so that a file or a link at `to` is replaced
// (never written through) and the move is on disk when it returns. Antivirus scanners, indexers
// and sync tools open new files for a moment, which refuses the move with
// ERROR_SHARING_VIOLATION or ERROR_ACCESS_DENIED: such a refusal is tried again, kMoveAttempts
// times in all. Returns 0 (ERROR_SUCCESS) or the Win32 error of the last try; an
// ERROR_ACCESS_DENIED behind which another process holds `from` or `to` without sharing its
// deletion is reported as the ERROR_SHARING_VIOLATION it is ("in use by another process").
// `wait` waits before each further try (a test gives it one that lets the file go).
using MoveWait = std::function<void(std::chrono::milliseconds)>;
unsigned long MoveReplacing(const std::wstring& from, const std::wstring& to,
                            const MoveWait& wait = {});

} // namespace talvxml::win32
