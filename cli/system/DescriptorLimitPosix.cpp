// The workers and the waiting documents fitted to RLIMIT_NOFILE: the soft limit raised to the
// hard one, then the descriptor numbers below it that are free now. A new descriptor takes the
// lowest free number and none at or above the limit, so what counts is the free numbers below it,
// and a descriptor inherited above it (a shell's) takes none of them.
#include <dirent.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "system/DescriptorLimit.h"

namespace talvxml::cli {

namespace {

// Above this limit no batch runs short of descriptors (4096 workers with --verify and every
// waiting document), and the open ones are not counted.
constexpr rlim_t kAmpleDescriptors = 1U << 16;
// Left, when the soft limit can only be raised as far as the batch needs, for what the process
// opens besides (the standard streams, the records, the libraries).
constexpr rlim_t kDescriptorsBesides = 64;
// Where an unlimited hard limit is taken as no number (Linux's nr_open unknown).
constexpr rlim_t kMostDescriptorsToAsk = 1U << 20;

// The descriptors open now, by number: as /proc/self/fd lists them (one listing), else as
// asked of each number below `below`.
std::vector<rlim_t> OpenDescriptors(rlim_t below) {
    std::vector<rlim_t> open;
    if (DIR* fds = opendir("/proc/self/fd")) {
        const int own = dirfd(fds);
        for (const dirent* entry = readdir(fds); entry != nullptr; entry = readdir(fds)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (*end == '\0' && end != entry->d_name && fd != own && fd >= 0) {
                open.push_back(static_cast<rlim_t>(fd));
            }
        }
        closedir(fds);
    } else {
        for (rlim_t fd = 0; fd < below; ++fd) {
            if (fcntl(static_cast<int>(fd), F_GETFD) != -1) open.push_back(fd);
        }
    }
    std::sort(open.begin(), open.end());
    return open;
}

// How many numbers below `limit` no descriptor of `open` (sorted) takes.
rlim_t FreeBelow(const std::vector<rlim_t>& open, rlim_t limit) {
    const auto taken = std::lower_bound(open.begin(), open.end(), limit) - open.begin();
    return limit - static_cast<rlim_t>(taken);
}

// The most the soft limit may be raised to: the hard limit, or where that is unlimited, the most
// a process may open on Linux (fs.nr_open).
rlim_t MostToAsk(rlim_t hard) {
    if (hard != RLIM_INFINITY) return hard;
    rlim_t most = kMostDescriptorsToAsk;
    if (std::FILE* file = std::fopen("/proc/sys/fs/nr_open", "re")) {
        unsigned long long value = 0;
        if (std::fscanf(file, "%llu", &value) == 1 && value > 0) most = value;
        (void)std::fclose(file);
    }
    return most;
}

// The soft limit raised to the hard one; where the system refuses that, as far as `needed`.
rlimit RaisedLimit(rlim_t needed) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        limit.rlim_cur = limit.rlim_max = RLIM_INFINITY; // nothing known: nothing fitted
        return limit;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= limit.rlim_max) return limit;
    for (const rlim_t wanted : {MostToAsk(limit.rlim_max), std::min(needed, limit.rlim_max)}) {
        if (wanted <= limit.rlim_cur) continue;
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return raised;
    }
    return limit;
}

// OpenSSL reads its configuration (and the files it includes) once, the first time a digest is
// made: read now, those descriptors are closed again before any worker needs its own.
void StartLibrariesThatReadFiles() {
    (void)OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
}

} // namespace

DescriptorFit FitWorkersToDescriptors(unsigned asked, bool verify, std::size_t waiting,
                                      unsigned opening) {
    DescriptorFit fit;
    fit.workers = std::max(asked, 1U);
    fit.waiting = std::max<std::size_t>(waiting, 1);
    const rlim_t each = DescriptorsAWorker(verify);
    const rlim_t besides = rlim_t{opening} + kDescriptorsOfTheCommit;
    const rlimit limit = RaisedLimit(kDescriptorsBesides + besides + each * fit.workers +
                                     kDescriptorsADocumentWaiting * fit.waiting);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kAmpleDescriptors) return fit;
    StartLibrariesThatReadFiles();

    const std::vector<rlim_t> open = OpenDescriptors(limit.rlim_cur + kAmpleDescriptors);
    const rlim_t free = FreeBelow(open, limit.rlim_cur);
    // The workers first, each with all it may hold; then one waiting document at least.
    const rlim_t room = free > besides ? free - besides : 0;
    const rlim_t fitting =
        room > kDescriptorsADocumentWaiting ? (room - kDescriptorsADocumentWaiting) / each : 0;
    if (fitting < fit.workers) {
        fit.workers = static_cast<unsigned>(fitting);
        fit.mostOpen = limit.rlim_cur;
    }
    if (fit.workers == 0) {
        // The least limit whose free numbers hold one worker, its waiting document and the rest.
        const rlim_t needed = besides + each + kDescriptorsADocumentWaiting;
        rlim_t least = needed;
        while (FreeBelow(open, least) < needed) ++least;
        fit.leastLimit = least;
        fit.waiting = 1;
        return fit;
    }
    const rlim_t left = room - each * fit.workers;
    fit.waiting = std::clamp<std::size_t>(left / kDescriptorsADocumentWaiting, 1, fit.waiting);
    return fit;
}

} // namespace talvxml::cli
