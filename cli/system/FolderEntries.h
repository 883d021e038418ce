// The entries of an open folder listed without allocating (getdents64 straight into the caller's
// buffer: readdir may allocate), for what a signal's handler removes. Linux only: elsewhere
// kListsWithoutAllocating is false and ForEachEntry lists nothing.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace talvxml::cli {

#ifdef SYS_getdents64
inline constexpr bool kListsWithoutAllocating = true;

// The head of an entry that getdents64 returns (struct linux_dirent64); the name follows it.
struct DirentHead {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
};
inline constexpr std::size_t kDirentName = offsetof(DirentHead, type) + 1;

// Calls `each(name)`, or `each(name, type)` with the entry's DT_ type (DT_UNKNOWN where the
// file system does not say), for every entry of the open folder `fd` from where its listing
// stands, "." and ".." included, listed into `buffer`.
template <std::size_t kSize, class Each>
void ForEachEntry(int fd, char (&buffer)[kSize], Each each) {
    for (long got; (got = syscall(SYS_getdents64, fd, buffer, kSize)) > 0;) {
        for (long at = 0; at + static_cast<long>(sizeof(DirentHead)) <= got;) {
            DirentHead head{};
            std::memcpy(&head, buffer + at, sizeof head);
            const char* name = buffer + at + kDirentName;
            if constexpr (std::is_invocable_v<Each, const char*, unsigned char>) {
                each(name, head.type);
            } else {
                each(name);
            }
            if (head.length == 0) break;
            at += head.length;
        }
    }
}
#else
inline constexpr bool kListsWithoutAllocating = false;

template <std::size_t kSize, class Each>
void ForEachEntry(int, char (&)[kSize], Each) {}
#endif

} // namespace talvxml::cli
