// The debug trace: printf-style lines to a host-set sink, cheap when no sink is set.
#include "TraceLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace {
std::mutex sinkMutex;
std::shared_ptr<const TraceLog::Sink> currentSink; // guarded by sinkMutex
std::atomic<bool> enabled{false};
} // namespace

void TraceLog::SetSink(Sink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    if (sink) {
        currentSink = std::make_shared<const Sink>(std::move(sink));
    } else {
        currentSink.reset();
    }
    enabled.store(currentSink != nullptr, std::memory_order_release);
}

bool TraceLog::IsEnabled() {
    return enabled.load(std::memory_order_acquire);
}

void TraceLog::Debug(const char* format, ...) {
    if (!IsEnabled() || format == nullptr) return;
    std::va_list args;
    va_start(args, format);
    std::va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (needed > 0) {
        line.resize(static_cast<std::size_t>(needed));
        std::vsnprintf(line.data(), line.size() + 1, format, args);
    }
    va_end(args);
    std::lock_guard<std::mutex> lock(sinkMutex);
    if (currentSink) (*currentSink)(line);
}
