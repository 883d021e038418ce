// The debug trace: printf-style lines to a host-set sink, cheap when no sink is set.
#include "TraceLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "TraceMute.h"

namespace {
// Held while the sink takes a line and while it is replaced: lines go to the sink one at a time,
// and once SetSink returns no other thread still hands a line to the old sink. Recursive, so
// that a sink may trace or set the sink itself.
std::recursive_mutex sinkMutex;
std::shared_ptr<const TraceLog::Sink> currentSink; // guarded by sinkMutex
std::atomic<bool> enabled{false};
// How many TraceMute objects this thread holds.
thread_local int muted = 0;

// Formats the line; false when there was no memory for it.
__attribute__((format(printf, 2, 0))) bool FormatLine(std::string& line, const char* format,
                                                      std::va_list args) noexcept {
    std::va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) return true;
    try {
        line.resize(static_cast<std::size_t>(needed));
    } catch (...) {
        return false;
    }
    (void)std::vsnprintf(line.data(), line.size() + 1, format, args);
    return true;
}
} // namespace

void TraceLog::SetSink(Sink sink) {
    std::shared_ptr<const Sink> next;
    if (sink) next = std::make_shared<const Sink>(std::move(sink));
    std::shared_ptr<const Sink> previous;
    {
        std::lock_guard<std::recursive_mutex> lock(sinkMutex);
        previous = std::move(currentSink);
        currentSink = std::move(next);
        enabled.store(currentSink != nullptr, std::memory_order_release);
    }
    // `previous` goes here, outside the lock: a sink whose captures trace when they are
    // destroyed cannot block on it. (A sink that set the sink itself still runs on its own copy.)
}

bool TraceLog::IsEnabled() {
    return enabled.load(std::memory_order_acquire);
}

void TraceLog::Debug(const char* format, ...) {
    if (!IsEnabled() || muted > 0 || format == nullptr) return;
    std::string line;
    std::va_list args;
    va_start(args, format);
    const bool formatted = FormatLine(line, format, args);
    va_end(args);
    if (!formatted) return;
    try {
        std::lock_guard<std::recursive_mutex> lock(sinkMutex);
        // A copy: the sink may replace itself while it runs.
        const std::shared_ptr<const Sink> sink = currentSink;
        if (sink) (*sink)(line);
    } catch (...) {
        // What the sink throws never reaches the caller, whose status says what it did; the line
        // is lost.
    }
}

talvxml::TraceMute::TraceMute() {
    ++muted;
}

talvxml::TraceMute::~TraceMute() {
    --muted;
}

bool talvxml::TraceReachesSink() {
    return TraceLog::IsEnabled() && muted == 0;
}
