// The processors this process may run on: the most work that helps at once, for the command
// line's workers and the checker's.
#pragma once

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <thread>

namespace talvxml {

// The processors of the process's affinity (as a scheduler or taskset sets it; elsewhere the
// system's processors), at least 1.
inline unsigned UsableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
#endif
    return std::max(std::thread::hardware_concurrency(), 1U);
}

} // namespace talvxml
