// What looking at and reading a file takes on Win32: a file or folder opened for its attributes
// (folder identity and stamp, the folder flush), telling a file of data on a disk from anything
// else and reading it (the metadata reader's InputFile, the checker's ReadOnlyFile).
#pragma once

#include <cstddef>
#include <cstdint>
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

} // namespace talvxml::win32
