// Progress texts and their display on stderr.
#include "batch/ProgressDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/Console.h"
#include "output/Messages.h"

namespace talvxml::cli {

namespace {

// "0:05", "12:34", "1:02:03".
std::string Duration(double seconds) {
    // Rounded to whole seconds before it is split, so 59.6 gives "1:00" and not "0:60".
    const long long total = std::llround(seconds);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

// The average over the whole run so far, not a recent speed; 0 before any time has passed, which
// avoids a division by zero.
double Rate(const BatchProgress& progress) {
    return progress.seconds > 0 ? static_cast<double>(progress.done) / progress.seconds : 0.0;
}

// Seconds still to go at the rate so far, or a negative value when nothing is done yet.
double SecondsLeft(const BatchProgress& progress) {
    // 200 of 1000 done in 4 s is 50/s, so the remaining 800 take 16 s. `done` must not exceed
    // `total`: the unsigned difference would wrap.
    const double rate = Rate(progress);
    if (progress.done == 0 || rate <= 0) return -1;
    return static_cast<double>(progress.total - progress.done) / rate;
}

// "  2 failed  5 skipped", or "".
std::string Counts(const BatchProgress& progress) {
    std::string counts;
    if (progress.failed > 0) counts += "  " + std::to_string(progress.failed) + " failed";
    if (progress.skipped > 0) counts += "  " + std::to_string(progress.skipped) + " skipped";
    return counts;
}

void Put(std::string_view text) {
    WriteToStderr(text);
}

} // namespace

std::string FormatProgressBar(const BatchProgress& progress, std::size_t width) {
    // An empty batch counts as complete, which avoids 0/0.
    const double fraction = progress.total == 0 ? 1.0
                                                : static_cast<double>(progress.done) /
                                                      static_cast<double>(progress.total);
    char numbers[160];
    const double left = SecondsLeft(progress);
    // The finished case is tested first, so the end shows the time taken instead of "0:00 left".
    // The temporary strings live until the call returns, so their c_str() pointers stay valid.
    std::snprintf(numbers, sizeof numbers, " %zu/%zu %3.0f%%  %.0f/s  %s%s", progress.done,
                  progress.total, fraction * 100, Rate(progress),
                  progress.done == progress.total ? (Duration(progress.seconds) + " total").c_str()
                  : left < 0                      ? "--:-- left"
                                                  : (Duration(left) + " left").c_str(),
                  Counts(progress).c_str());
    const std::string tail = numbers;
    // Two columns go to the brackets: width 80 and a tail of 45 leave 33 cells. Comparing before
    // subtracting keeps the unsigned result from wrapping; a narrow width falls back to 10 cells.
    const std::size_t room = width > tail.size() + 12 ? width - tail.size() - 2 : 10;
    const std::size_t cells = std::min<std::size_t>(room, 40);
    // Rounded down, so the last cell fills only at the end: 999 of 1000 on 40 cells gives 39.
    const auto filled = static_cast<std::size_t>(fraction * static_cast<double>(cells));
    std::string bar = "[";
    bar.append(filled, '#');
    bar.append(cells - filled, '.');
    bar += ']';
    bar += tail;
    // The 10-cell fallback may be too long, so it is cut to the width; a width of 0 means no
    // limit.
    if (bar.size() > width && width > 0) bar.resize(width);
    return bar;
}

std::string FormatProgressLine(const BatchProgress& progress) {
    std::string line = std::to_string(progress.done) + " of " + std::to_string(progress.total) +
                       " components done";
    if (progress.failed > 0 || progress.skipped > 0) {
        std::string counts;
        if (progress.failed > 0) counts = std::to_string(progress.failed) + " failed";
        if (progress.skipped > 0) {
            counts += (counts.empty() ? "" : ", ") + std::to_string(progress.skipped) + " skipped";
        }
        line += " (" + counts + ")";
    }
    char rest[96];
    const double left = SecondsLeft(progress);
    // Without a rate there is no estimate, so the elapsed time stands in.
    if (left < 0) {
        std::snprintf(rest, sizeof rest, ", %s elapsed", Duration(progress.seconds).c_str());
    } else {
        std::snprintf(rest, sizeof rest, ", %.0f/s, about %s left", Rate(progress),
                      Duration(left).c_str());
    }
    return Message(line + rest);
}

void StderrLines::Line(std::string text) {
    text += '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    // Erases the bar, writes the text in its place and redraws the bar below, all in one write.
    if (!bar_.empty()) text = "\r\033[K" + text + bar_;
    Put(text);
}

void StderrLines::Bar(const std::string& bar) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept with its control codes so that Line can append it as it is. The erase at the end
    // removes what a longer earlier bar left behind.
    bar_ = "\r" + bar + "\033[K";
    Put(bar_);
}

void StderrLines::EndBar() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!bar_.empty()) Put("\n");
    // With no bar remembered, later lines go out plain and a second call writes nothing.
    bar_.clear();
}

// The clock starts here, so the first plain line comes no sooner than five seconds after
// construction.
ProgressDisplay::ProgressDisplay(ProgressMode mode, StderrLines& lines)
    : mode_(mode), lines_(lines), last_(std::chrono::steady_clock::now()) {
    if (mode_ == ProgressMode::kAuto) {
        mode_ = StderrIsTerminal() ? ProgressMode::kBar : ProgressMode::kPlain;
    }
    if (mode_ == ProgressMode::kBar) {
        const std::size_t width = TerminalWidth();
        // One column stays free so that a full bar does not reach the edge and wrap, where "\r"
        // could no longer return to its start.
        width_ = width > 1 ? width - 1 : width;
    }
}

// Changes last_ and shown_ without a lock, so calls must not overlap; the mutex in StderrLines
// covers only the output.
void ProgressDisplay::Show(const BatchProgress& progress) {
    if (mode_ == ProgressMode::kNone) return;
    const auto now = std::chrono::steady_clock::now();
    const auto interval = mode_ == ProgressMode::kBar ? std::chrono::milliseconds(100)
                                                      : std::chrono::milliseconds(5000);
    // The bar shows at once; a plain line first when the interval has passed.
    const bool due = now - last_ >= interval || (mode_ == ProgressMode::kBar && !shown_);
    if (!due) return;
    last_ = now;
    shown_ = true;
    if (mode_ == ProgressMode::kBar) {
        lines_.Bar(FormatProgressBar(progress, width_));
    } else if (progress.done < progress.total) {
        lines_.Line(FormatProgressLine(progress));
    }
}

// Ignores the interval, because Show may have dropped the last update. Plain mode writes nothing
// here.
void ProgressDisplay::Finish(const BatchProgress& progress) {
    if (mode_ == ProgressMode::kBar) {
        lines_.Bar(FormatProgressBar(progress, width_));
        lines_.EndBar();
    }
}

} // namespace talvxml::cli
