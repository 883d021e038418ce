// The workers and the waiting documents fitted to RLIMIT_NOFILE: the soft limit raised as far as
// the hard one lets it, then the descriptors below it that are free now.
#include "system/DescriptorLimit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>

namespace talvxml::cli {

namespace {

// Above this limit no batch runs short of descriptors (4096 workers and every waiting document at
// their most), and the open ones are not counted.
constexpr rlim_t kAmpleDescriptors = 1U << 16;
// Left for what the process opens besides (the standard streams, the records, the checker's
// libraries).
constexpr rlim_t kDescriptorsBesides = 64;

// How many descriptors below `limit` are free: the limit less those open, as /proc/self/fd lists
// them (one listing), else as asked of each number.
rlim_t FreeDescriptors(rlim_t limit) {
    if (DIR* fds = opendir("/proc/self/fd")) {
        rlim_t open = 0;
        const int own = dirfd(fds);
        for (const dirent* entry = readdir(fds); entry != nullptr; entry = readdir(fds)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (*end == '\0' && end != entry->d_name && fd != own &&
                static_cast<rlim_t>(fd) < limit) {
                ++open;
            }
        }
        closedir(fds);
        return limit > open ? limit - open : 0;
    }
    rlim_t free = 0;
    for (rlim_t fd = 0; fd < limit; ++fd) {
        if (fcntl(static_cast<int>(fd), F_GETFD) == -1) ++free;
    }
    return free;
}

} // namespace

DescriptorFit FitWorkersToDescriptors(unsigned asked, bool verify, std::size_t waiting) {
    DescriptorFit fit;
    fit.workers = std::max(asked, 1U);
    fit.waiting = std::max<std::size_t>(waiting, 1);
    const rlim_t each = kDescriptorsAWorker + (verify ? kMoreDescriptorsToVerify : 0U);
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return fit;
    // As many as the batch may need, where the hard limit allows: a new descriptor takes the
    // lowest free number, so the limit counts from 0.
    const rlim_t needed = kDescriptorsBesides + kDescriptorsOfTheCommit + each * fit.workers +
                          kDescriptorsADocumentWaiting * fit.waiting;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed &&
        limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = std::min(needed, limit.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kAmpleDescriptors) return fit;
    const rlim_t free = FreeDescriptors(limit.rlim_cur);
    const rlim_t forWorkers = free > kDescriptorsOfTheCommit ? free - kDescriptorsOfTheCommit : 0;
    const rlim_t fitting = std::max<rlim_t>(forWorkers / each, 1);
    if (fitting < fit.workers) {
        fit.workers = static_cast<unsigned>(fitting);
        fit.mostOpen = limit.rlim_cur;
    }
    // The waiting documents in what the workers leave, at least one.
    const rlim_t left = forWorkers > each * fit.workers ? forWorkers - each * fit.workers : 0;
    fit.waiting = std::clamp<std::size_t>(left / kDescriptorsADocumentWaiting, 1, fit.waiting);
    return fit;
}

} // namespace talvxml::cli
