// A process that holds a file open, for the Windows tests of a document in use elsewhere:
//   talvxml_hold_open PATH SHARE     SHARE: none, read, read-write or read-write-delete
// opens PATH (UTF-8) for reading with that sharing, prints "ready" and keeps it open until its
// standard input ends. Exit code 0, or 1 when the file cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Win32Paths.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    DWORD share = 0;
    if (std::strcmp(argv[2], "read") == 0) share = FILE_SHARE_READ;
    if (std::strcmp(argv[2], "read-write") == 0) share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (std::strcmp(argv[2], "read-write-delete") == 0) {
        share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    }
    const HANDLE file = CreateFileW(talvxml::win32::ExtendedPath(argv[1]).c_str(), GENERIC_READ,
                                    share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    char block[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), block, sizeof block, &got, nullptr) &&
           got > 0) {
    }
    CloseHandle(file);
    return 0;
}
