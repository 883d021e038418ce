// A stretch of one thread's work whose trace lines go nowhere.
#pragma once

namespace talvxml::detail {

// While one lives, TraceLog::Debug drops the lines of the thread that made it; other threads
// trace as before, and pauses nest. For work done only to learn from it (GroupRenderer learns a
// group's bytes from its element writer's calls): its lines would stand in a run's trace as if
// those groups were in the document.
class TracePause {
public:
    TracePause();
    ~TracePause();
    TracePause(const TracePause&) = delete;
    TracePause& operator=(const TracePause&) = delete;
};

} // namespace talvxml::detail
