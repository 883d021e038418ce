// Waiting with ppoll and the stop signals held outside it, so that a signal that comes just before
// the wait still ends it (it is delivered inside ppoll, which then fails with EINTR).
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

#include "system/Waiting.h"

namespace talvxml::cli {

namespace {

bool Stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load();
}

// One ppoll for `fds` (0 or 1 of them) with the stop signals let in only while it waits: false
// when `stop` is true, else true (ready, the time up, another signal, or a failure that the next
// call on the descriptor reports).
bool WaitOnce(pollfd* fds, nfds_t count, const timespec* timeout, const std::atomic<bool>* stop) {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    sigset_t during;
    pthread_sigmask(SIG_BLOCK, &held, &during);
    if (!Stopped(stop) && ppoll(fds, count, timeout, &during) < 0 && errno != EINTR && count > 0) {
        fds[0].revents = POLLERR;
    }
    pthread_sigmask(SIG_SETMASK, &during, nullptr);
    return !Stopped(stop);
}

} // namespace

bool WaitToRead(const sys::File& file, const std::atomic<bool>* stop) {
    for (;;) {
        pollfd readable{static_cast<int>(file.Native()), POLLIN, 0};
        if (!WaitOnce(&readable, 1, nullptr, stop)) return false;
        if (readable.revents != 0) return true;
    }
}

bool Pause(int milliseconds, const std::atomic<bool>* stop) {
    const timespec timeout{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    return WaitOnce(nullptr, 0, &timeout, stop);
}

} // namespace talvxml::cli
