// The batches' lock on OUTROOT as a POSIX record lock (fcntl): a process's own lock never
// conflicts with itself, so F_GETLK tells whether another process holds one.
#include "batch/BatchPresence.h"

#include <fcntl.h>
#include <unistd.h>

namespace talvxml::cli {

namespace {

// The whole file, as `type`.
struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

} // namespace

BatchPresence::BatchPresence(const std::string& outRoot) {
    const std::string path = outRoot + "/" + kBatchLockName;
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) return;
    struct flock shared = WholeFile(F_RDLCK);
    // Waits only while another batch tests whether it is alone (never holds it long).
    if (fcntl(fd_, F_SETLKW, &shared) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

BatchPresence::~BatchPresence() {
    if (fd_ >= 0) close(fd_); // releases the lock
}

bool BatchPresence::Alone() const noexcept {
    if (fd_ < 0) return true;
    struct flock probe = WholeFile(F_WRLCK);
    if (fcntl(fd_, F_GETLK, &probe) != 0) return true;
    return probe.l_type == F_UNLCK;
}

} // namespace talvxml::cli
