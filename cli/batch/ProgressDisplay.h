// The batch's progress on stderr: a bar on a terminal, or a plain line every few seconds.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "batch/BatchEngine.h"

namespace talvxml::cli {

// "[#######.............]  350/1000  35%  120/s  0:05 left", fitted to `width` columns.
std::string FormatProgressBar(const BatchProgress& progress, std::size_t width);
// "talvxml: 350 of 1000 components done (2 failed), 120/s, about 5 s left"
std::string FormatProgressLine(const BatchProgress& progress);

// Whole lines to stderr, one write each, safe from any thread; on a terminal, the progress bar
// stays below them.
class StderrLines {
public:
    void Line(std::string text);
    void Bar(const std::string& bar);
    void EndBar();

private:
    std::mutex mutex_;
    std::string bar_;
};

enum class ProgressMode {
    kAuto,  // kBar when stderr is a terminal, otherwise kPlain
    kBar,   // a bar redrawn in place, at most ten times a second
    kPlain, // a line every five seconds, fit for a log
    kNone,
};

// Shows a batch's progress in one mode on `lines`.
class ProgressDisplay {
public:
    ProgressDisplay(ProgressMode mode, StderrLines& lines);
    // Called whenever the batch has moved on; shows it when its mode's interval has passed.
    void Show(const BatchProgress& progress);
    // The last state, and the bar ended with a newline.
    void Finish(const BatchProgress& progress);

private:
    ProgressMode mode_;
    StderrLines& lines_;
    std::size_t width_ = 80;
    std::chrono::steady_clock::time_point last_;
    bool shown_ = false;
};

} // namespace talvxml::cli
