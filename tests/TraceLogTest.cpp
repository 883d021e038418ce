// The trace: a sink may set the sink and trace itself, what it throws stays inside, and once
// SetSink returns the replaced sink gets no more lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TraceLog.h"

namespace {

// Turns the trace off however a test ends.
struct SinkReset {
    // Runs when a failed ASSERT returns early too, so no later test traces into a lambda that
    // holds references to this test's locals.
    ~SinkReset() { TraceLog::SetSink(nullptr); }
};

TEST(TraceLog, ASinkMaySetTheSinkAndTraceItself) {
    SinkReset reset;
    std::vector<std::string> lines;
    TraceLog::SetSink([&](std::string_view line) {
        lines.emplace_back(line);
        // "nested" matches neither condition, so the recursion ends one level down.
        if (line == "one") TraceLog::Debug("%s", "nested");
        if (line == "two") {
            // This replaces the very sink that is running; "two" is already recorded, so the new
            // sink starts with "three".
            TraceLog::SetSink(
                [&](std::string_view next) { lines.push_back("new " + std::string(next)); });
        }
    });
    TraceLog::Debug("%s", "one");
    TraceLog::Debug("%s", "two");
    TraceLog::Debug("%s", "three");
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "nested", "two", "new three"}));
}

TEST(TraceLog, WhatASinkThrowsNeverReachesTheCaller) {
    SinkReset reset;
    int calls = 0;
    TraceLog::SetSink([&](std::string_view) {
        ++calls;
        throw std::runtime_error("sink failed");
    });
    EXPECT_NO_THROW(TraceLog::Debug("File found %s ", "a"));
    EXPECT_NO_THROW(TraceLog::Debug("File found %s ", "b"));
    // Two calls, not one: a sink that throws stays set.
    EXPECT_EQ(calls, 2);
}

TEST(TraceLog, TheReplacedSinkGetsNoLineOnceSetSinkReturns) {
    SinkReset reset;
    std::atomic<bool> replaced{false};
    std::atomic<bool> late{false};
    std::atomic<bool> stop{false};
    TraceLog::SetSink([&](std::string_view) {
        // A slow sink makes it likely that SetSink meets a call still in progress.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (replaced.load()) late.store(true);
    });
    std::thread tracer([&] {
        while (!stop.load()) TraceLog::Debug("%s", "line");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TraceLog::SetSink([](std::string_view) {});
    // Set only after SetSink has returned, since a line delivered during the swap is allowed.
    replaced.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.store(true);
    // The join comes before the locals that the tracer and the sink use go away.
    tracer.join();
    EXPECT_FALSE(late.load());
}

} // namespace
