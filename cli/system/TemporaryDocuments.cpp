// Listing a folder without allocating (getdents64) and unlinking its temporary documents.
#include "system/TemporaryDocuments.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <talvxml/Conversion.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace talvxml::cli {

namespace {

// The head of an entry that getdents64 returns (struct linux_dirent64); the name follows it.
struct DirentHead {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
};
constexpr std::size_t kDirentName = offsetof(DirentHead, type) + 1;

} // namespace

void RemoveTemporaryDocuments(const char* folder) noexcept {
#ifdef SYS_getdents64
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // getdents64 straight into a buffer of our own: readdir may allocate.
    alignas(8) char buffer[8192];
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (long at = 0; at + static_cast<long>(sizeof(DirentHead)) <= got;) {
            DirentHead head{};
            std::memcpy(&head, buffer + at, sizeof head);
            const char* name = buffer + at + kDirentName;
            if (IsTemporaryDocumentName(name)) unlinkat(fd, name, 0);
            if (head.length == 0) break;
            at += head.length;
        }
    }
    close(fd);
#else
    (void)folder; // no allocation-free way to list a folder here: the files stay
#endif
}

} // namespace talvxml::cli
