// The waves of the batch's commit: flush each file system, rename, flush again, report.
#include "BatchCommit.h"

#include <sys/stat.h>
#include <talvxml/OXEStatus.h>

#include <utility>

namespace talvxml::cli {

namespace {

// Why a step failed, from the library's text on this thread.
std::string Reason(long status) {
    std::string text = OXEGetLastErrorText();
    if (text.empty()) text = "the document could not be put in place";
    return text + " (status " + std::to_string(status) + ")";
}

// The documents of a wave that lie on one file system, flushed with one call.
struct FileSystem {
    dev_t device = 0;
    bool known = false;   // `device` could be looked up; otherwise a group of one document
    std::string folder;   // a folder on it
    bool flushed = false; // step 1 succeeded for the whole file system
    bool renamed = false; // a document of it was renamed
};

} // namespace

BatchCommit::BatchCommit(CommitSettings settings)
    : settings_(std::move(settings)), entries_(kMostPendingDocuments) {
    free_.reserve(kMostPendingDocuments);
    ready_.reserve(kMostPendingDocuments);
    for (std::size_t slot = kMostPendingDocuments; slot > 0; --slot) free_.push_back(slot - 1);
}

BatchCommit::~BatchCommit() {
    Finish();
}

std::string BatchCommit::Start() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (threaded_ || finishing_) return "";
    std::string problem = StartThread(
        thread_, [this] { Loop(); }, settings_.threadFault);
    threaded_ = problem.empty();
    return problem;
}

bool BatchCommit::WaveDue(Clock::time_point now) const {
    return !ready_.empty() && (ready_.size() >= kWaveDocuments || free_.empty() || finishing_ ||
                               now >= lastWave_ + kWaveInterval);
}

void BatchCommit::Add(std::size_t component, PendingDocument document) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (free_.empty()) {
        // All slots wait for a wave: without a commit thread this worker commits it.
        if (!threaded_ && !committing_) {
            CommitDue(lock);
        } else {
            changed_.wait(lock);
        }
    }
    const std::size_t slot = free_.back();
    free_.pop_back();
    lock.unlock();

    // The slot is this thread's until it is ready.
    Entry& entry = entries_[slot];
    entry.component = component;
    entry.temporaryPath = document.TemporaryPath();
    entry.document = std::move(document);
    if (settings_.pendingChanged) settings_.pendingChanged(slot, entry.temporaryPath.c_str());

    lock.lock();
    ready_.push_back(slot);
    if (threaded_) {
        if (ready_.size() == 1 || WaveDue(Clock::now())) changed_.notify_all();
    } else if (!committing_ && WaveDue(Clock::now())) {
        CommitDue(lock);
    }
}

void BatchCommit::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    finishing_ = true;
    changed_.notify_all();
    if (thread_.joinable()) {
        lock.unlock();
        thread_.join();
        lock.lock();
        threaded_ = false;
    }
    // What waits when there was no commit thread.
    while (!ready_.empty() || committing_) {
        if (committing_) {
            changed_.wait(lock);
        } else {
            CommitDue(lock);
        }
    }
}

void BatchCommit::CommitDue(std::unique_lock<std::mutex>& lock) {
    committing_ = true;
    std::vector<std::size_t> wave;
    wave.swap(ready_);
    ready_.reserve(kMostPendingDocuments);
    lastWave_ = Clock::now();
    lock.unlock();
    CommitWave(wave);
    lock.lock();
    free_.insert(free_.end(), wave.begin(), wave.end());
    committing_ = false;
    changed_.notify_all();
}

void BatchCommit::Loop() {
    if (settings_.threadStarted) settings_.threadStarted();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (ready_.empty()) {
            if (finishing_) break;
            changed_.wait(lock);
        } else if (committing_) {
            changed_.wait(lock); // a worker commits the wave it made due before this thread ran
        } else if (WaveDue(Clock::now())) {
            CommitDue(lock);
        } else {
            changed_.wait_until(lock, lastWave_ + kWaveInterval);
        }
    }
    lock.unlock();
    if (settings_.threadEnding) settings_.threadEnding();
}

void BatchCommit::CommitWave(const std::vector<std::size_t>& wave) {
    const auto step = [this](CommitStep which, std::size_t count) {
        if (settings_.onStep) settings_.onStep(which, count);
    };
    const auto release = [this](std::size_t slot) {
        if (settings_.pendingChanged) settings_.pendingChanged(slot, nullptr);
    };
    const auto settle = [this](const Entry& entry, bool committed, const std::string& reason) {
        if (settings_.settled) settings_.settled(entry.component, committed, reason);
    };

    // The file system of each document: a batch writes into one, mostly, but a component's
    // folder may be a link to another.
    std::vector<FileSystem> systems;
    std::vector<std::size_t> systemOf(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i) {
        const std::string folder = entries_[wave[i]].document.Folder();
        struct stat info {};
        const bool known = stat(folder.c_str(), &info) == 0;
        std::size_t s = 0;
        while (s < systems.size() &&
               !(known && systems[s].known && systems[s].device == info.st_dev))
            ++s;
        if (s == systems.size()) systems.push_back({info.st_dev, known, folder});
        systemOf[i] = s;
    }

    // 1. Every temporary file whole on disk: one flush a file system, or each file alone where
    // that fails.
    for (FileSystem& system : systems) {
        system.flushed = system.known && FlushFileSystem(system.folder) == OXE_OK;
    }
    std::vector<char> alive(wave.size(), 1);
    std::size_t flushed = wave.size();
    for (std::size_t i = 0; i < wave.size(); ++i) {
        if (systems[systemOf[i]].flushed) continue;
        Entry& entry = entries_[wave[i]];
        const long status = entry.document.Flush();
        if (status == OXE_OK) continue;
        const std::string reason = Reason(status);
        entry.document.Discard();
        release(wave[i]);
        alive[i] = 0;
        --flushed;
        settle(entry, false, reason);
    }
    step(CommitStep::kFlushed, flushed);

    // 2. The renames.
    std::size_t renamed = 0;
    for (std::size_t i = 0; i < wave.size(); ++i) {
        if (alive[i] == 0) continue;
        Entry& entry = entries_[wave[i]];
        const long status = entry.document.Commit();
        release(wave[i]);
        if (status != OXE_OK) {
            alive[i] = 0;
            settle(entry, false, Reason(status));
            continue;
        }
        systems[systemOf[i]].renamed = true;
        step(CommitStep::kRenamed, ++renamed);
    }

    // 3. The renames made to last: one flush a file system, or each folder alone where that
    // fails. A document is in place and complete either way, as convert's is.
    for (FileSystem& system : systems) {
        if (!system.renamed) continue;
        if (system.known && FlushFileSystem(system.folder) == OXE_OK) continue;
        for (std::size_t i = 0; i < wave.size(); ++i) {
            if (alive[i] != 0 && &systems[systemOf[i]] == &system) {
                (void)FlushFolder(entries_[wave[i]].document.Folder());
            }
        }
    }
    for (std::size_t i = 0; i < wave.size(); ++i) {
        Entry& entry = entries_[wave[i]];
        if (alive[i] != 0) settle(entry, true, std::string());
        entry.document = PendingDocument();
        entry.temporaryPath.clear();
    }
    step(CommitStep::kSettled, renamed);
}

} // namespace talvxml::cli
