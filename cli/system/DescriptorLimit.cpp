// The workers fitted to RLIMIT_NOFILE: the descriptors below the limit that are free now.
#include "system/DescriptorLimit.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>

namespace talvxml::cli {

namespace {

// Above this limit no batch runs short of descriptors (4096 workers at their most), and the
// open ones are not counted.
constexpr rlim_t kAmpleDescriptors = 1U << 16;

} // namespace

DescriptorFit FitWorkersToDescriptors(unsigned asked, bool verify) {
    DescriptorFit fit;
    fit.workers = std::max(asked, 1U);
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > kAmpleDescriptors) {
        return fit;
    }
    // A new descriptor takes the lowest free number, which must lie below the limit.
    rlim_t free = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur; ++fd) {
        if (fcntl(static_cast<int>(fd), F_GETFD) == -1) ++free;
    }
    const rlim_t each = kDescriptorsAWorker + (verify ? kMoreDescriptorsToVerify : 0U);
    const rlim_t forWorkers = free > kDescriptorsOfTheCommit ? free - kDescriptorsOfTheCommit : 0;
    const rlim_t fitting = std::max<rlim_t>(forWorkers / each, 1);
    if (fitting < fit.workers) {
        fit.workers = static_cast<unsigned>(fitting);
        fit.mostOpen = limit.rlim_cur;
    }
    return fit;
}

} // namespace talvxml::cli
