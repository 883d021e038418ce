// Batch conversion on a pool of worker threads, with progress and a summary on stderr.
#include "BatchConversion.h"

#include <talvxml/TraceLog.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "Commands.h"
#include "ComponentConversion.h"
#include "Console.h"
#include "Utf8Path.h"

namespace fs = std::filesystem;

namespace talvxml::cli {

namespace {

// The component that the current worker converts, for the trace lines of --verbose.
thread_local const std::string* currentComponent = nullptr;

// "0:05", "12:34", "1:02:03".
std::string Duration(double seconds) {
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

double Rate(const BatchProgress& progress) {
    return progress.seconds > 0 ? static_cast<double>(progress.done) / progress.seconds : 0.0;
}

// Seconds still to go at the rate so far, or a negative value when nothing is done yet.
double SecondsLeft(const BatchProgress& progress) {
    const double rate = Rate(progress);
    if (progress.done == 0 || rate <= 0) return -1;
    return static_cast<double>(progress.total - progress.done) / rate;
}

// Converts one component into outRoot/<name>; on failure returns false with the reason.
bool ConvertOne(const BatchComponent& component, const fs::path& outRoot, std::string& reason) {
    const fs::path output = outRoot / PathFromUtf8(component.name);
    std::error_code error;
    fs::create_directories(output, error);
    if (error) {
        reason = "cannot create output folder '" + Utf8FromPath(output) + "': " + error.message();
        return false;
    }
    currentComponent = &component.name;
    const bool ok = ConvertComponent(Utf8FromPath(component.input), Utf8FromPath(output), reason);
    currentComponent = nullptr;
    return ok;
}

// Whole lines to stderr, one write each, and the progress bar below them on a terminal.
class StderrLines {
public:
    explicit StderrLines(bool terminal) : terminal_(terminal) {}

    void Line(std::string text) {
        text += '\n';
        std::lock_guard<std::mutex> lock(mutex_);
        if (!bar_.empty()) text = "\r\033[K" + text + bar_;
        Put(text);
    }
    void Bar(const std::string& bar) {
        std::lock_guard<std::mutex> lock(mutex_);
        bar_ = "\r" + bar + "\033[K";
        Put(bar_);
    }
    void EndBar() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!bar_.empty()) Put("\n");
        bar_.clear();
    }
    bool terminal() const { return terminal_; }

private:
    static void Put(std::string_view text) { WriteToStderr(text); }

    bool terminal_;
    std::mutex mutex_;
    std::string bar_;
};

} // namespace

std::string ListComponents(const fs::path& root, const fs::path& outRoot,
                           std::vector<BatchComponent>& components) {
    std::error_code error;
    fs::directory_iterator it(root, error);
    if (error) return "cannot list folder '" + Utf8FromPath(root) + "': " + error.message();
    std::error_code outError;
    const bool outExists = fs::exists(outRoot, outError);
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code kindError;
        if (!entry.is_directory(kindError)) continue;
        std::error_code sameError;
        if (outExists && fs::equivalent(entry.path(), outRoot, sameError)) continue;
        components.push_back({Utf8FromPath(entry.path().filename()), entry.path()});
    }
    if (error) return "cannot list folder '" + Utf8FromPath(root) + "': " + error.message();
    std::sort(components.begin(), components.end(),
              [](const BatchComponent& a, const BatchComponent& b) { return a.name < b.name; });
    return "";
}

std::string ReadComponentList(const fs::path& listFile, std::vector<BatchComponent>& components) {
    std::ifstream in(listFile);
    if (!in) return "cannot read list file '" + Utf8FromPath(listFile) + "'";
    std::map<std::string, std::size_t> lineOfName;
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        std::string folder = line;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string name = Utf8FromPath(PathFromUtf8(folder).filename());
        if (name.empty() || name == "." || name == ".." || name == "/") {
            return "list file '" + Utf8FromPath(listFile) + "' line " + std::to_string(number) +
                   ": '" + line + "' has no folder name to use under OUTROOT";
        }
        const auto [at, inserted] = lineOfName.emplace(name, number);
        if (!inserted) {
            return "list file '" + Utf8FromPath(listFile) + "' lines " +
                   std::to_string(at->second) + " and " + std::to_string(number) +
                   " both name a folder '" + name +
                   "': each component needs a folder name of its own under OUTROOT";
        }
        components.push_back({name, PathFromUtf8(line)});
    }
    if (in.bad()) return "cannot read list file '" + Utf8FromPath(listFile) + "'";
    return "";
}

std::string FormatProgressBar(const BatchProgress& progress, std::size_t width) {
    const double fraction = progress.total == 0 ? 1.0
                                                : static_cast<double>(progress.done) /
                                                      static_cast<double>(progress.total);
    char numbers[160];
    const double left = SecondsLeft(progress);
    const std::string failed =
        progress.failed > 0 ? "  " + std::to_string(progress.failed) + " failed" : std::string();
    std::snprintf(numbers, sizeof numbers, " %zu/%zu %3.0f%%  %.0f/s  %s%s", progress.done,
                  progress.total, fraction * 100, Rate(progress),
                  progress.done == progress.total ? (Duration(progress.seconds) + " total").c_str()
                  : left < 0                      ? "--:-- left"
                                                  : (Duration(left) + " left").c_str(),
                  failed.c_str());
    const std::string tail = numbers;
    const std::size_t room = width > tail.size() + 12 ? width - tail.size() - 2 : 10;
    const std::size_t cells = std::min<std::size_t>(room, 40);
    const auto filled = static_cast<std::size_t>(fraction * static_cast<double>(cells));
    std::string bar = "[";
    bar.append(filled, '#');
    bar.append(cells - filled, '.');
    bar += ']';
    bar += tail;
    if (bar.size() > width && width > 0) bar.resize(width);
    return bar;
}

std::string FormatProgressLine(const BatchProgress& progress) {
    std::string line = "talvxml: " + std::to_string(progress.done) + " of " +
                       std::to_string(progress.total) + " components done";
    if (progress.failed > 0) line += " (" + std::to_string(progress.failed) + " failed)";
    char rest[96];
    const double left = SecondsLeft(progress);
    if (left < 0) {
        std::snprintf(rest, sizeof rest, ", %s elapsed", Duration(progress.seconds).c_str());
    } else {
        std::snprintf(rest, sizeof rest, ", %.0f/s, about %s left", Rate(progress),
                      Duration(left).c_str());
    }
    return line + rest;
}

BatchSummary ConvertBatch(const std::vector<BatchComponent>& components, const fs::path& outRoot,
                          const BatchSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t total = components.size();
    std::vector<std::string> reasons(total);
    std::vector<char> succeeded(total, 0);

    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;   // guarded by mutex
    std::size_t failed = 0; // guarded by mutex

    auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= total) return;
            std::string reason;
            const bool ok = ConvertOne(components[i], outRoot, reason);
            reasons[i] = std::move(reason);
            succeeded[i] = ok ? 1 : 0;
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            if (!ok) ++failed;
            if (done == total) finished.notify_one();
        }
    };

    const std::size_t workers =
        std::min<std::size_t>(std::max(settings.workers, 1U), std::max<std::size_t>(total, 1));
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(work);

    const auto snapshot = [&] {
        BatchProgress progress;
        progress.total = total;
        progress.done = done;
        progress.failed = failed;
        progress.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return progress;
    };
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait_for(lock, settings.progressInterval, [&] { return done == total; });
        const BatchProgress progress = snapshot();
        lock.unlock();
        if (settings.onProgress) settings.onProgress(progress);
        if (progress.done == total) break;
    }
    for (std::thread& thread : threads) thread.join();

    BatchSummary summary;
    summary.total = total;
    for (std::size_t i = 0; i < total; ++i) {
        if (succeeded[i] != 0) {
            ++summary.converted;
        } else {
            summary.failures.push_back({components[i].name, components[i].input, reasons[i]});
        }
    }
    summary.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return summary;
}

int RunBatchCommand(const BatchOptions& options) {
    std::vector<BatchComponent> components;
    const bool fromList = !options.listFile.empty();
    const fs::path outRoot = PathFromUtf8(options.outRoot);
    const std::string error = fromList
                                  ? ReadComponentList(PathFromUtf8(options.listFile), components)
                                  : ListComponents(PathFromUtf8(options.root), outRoot, components);
    if (!error.empty()) {
        std::cerr << "talvxml: " << error << '\n';
        return fromList ? kExitUsage : kExitFailure;
    }
    std::error_code outError;
    fs::create_directories(outRoot, outError);
    if (outError) {
        std::cerr << "talvxml: cannot create output folder '" << options.outRoot
                  << "': " << outError.message() << '\n';
        return kExitFailure;
    }

    StderrLines err(StderrIsTerminal());
    if (options.verbose) {
        TraceLog::SetSink([&err](std::string_view line) {
            std::string text = "[";
            text += currentComponent != nullptr ? *currentComponent : std::string();
            text += "] ";
            text += line;
            err.Line(std::move(text));
        });
    }

    BatchSettings settings;
    settings.workers = options.workers;
    if (settings.workers == 0) settings.workers = std::max(std::thread::hardware_concurrency(), 1U);
    if (err.terminal()) {
        const std::size_t width = TerminalWidth();
        settings.progressInterval = std::chrono::milliseconds(200);
        settings.onProgress = [&err, width](const BatchProgress& p) {
            err.Bar(FormatProgressBar(p, width > 1 ? width - 1 : width));
        };
    } else {
        settings.progressInterval = std::chrono::seconds(5);
        settings.onProgress = [&err](const BatchProgress& p) {
            if (p.done < p.total) err.Line(FormatProgressLine(p));
        };
    }
    const BatchSummary summary = ConvertBatch(components, outRoot, settings);
    err.EndBar();
    TraceLog::SetSink(nullptr);

    char timing[96];
    std::snprintf(timing, sizeof timing, " in %.1f s", summary.seconds);
    std::string text = "talvxml: converted " + std::to_string(summary.converted) + " of " +
                       std::to_string(summary.total) + " components into '" + options.outRoot +
                       "'" + timing;
    if (summary.failures.empty()) {
        err.Line(text);
        return kExitOk;
    }
    text += ", " + std::to_string(summary.failures.size()) + " failed:";
    for (const BatchFailure& failure : summary.failures) {
        text += "\n  failed " + failure.name + " ('" + Utf8FromPath(failure.input) +
                "'): " + failure.reason;
    }
    err.Line(text);
    return kExitFailure;
}

} // namespace talvxml::cli
