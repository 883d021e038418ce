// The waves of the batch's commit: flush each file system, rename, flush again, report.
#include "batch/BatchCommit.h"

#include <talvxml/OXEStatus.h>

#include <algorithm>
#include <string>
#include <utility>

namespace talvxml::cli {

namespace {

// Why a step failed, from the library's text on this thread (its status stays the library's).
std::string Reason() {
    std::string text = OXEGetLastErrorText();
    if (text.empty()) text = "the document could not be put in place";
    return text;
}

// The documents that lie on one file system, flushed with one call.
struct FileSystem {
    std::uint64_t id = 0;                // PendingDocument::FileSystemId; 0: a group of one
    PendingDocument* document = nullptr; // one of them, whose folder it is flushed through
    bool flushed = false;                // the whole file system was flushed
};

} // namespace

BatchCommit::BatchCommit(CommitSettings settings)
    : settings_(std::move(settings)),
      entries_(std::clamp<std::size_t>(settings_.slots, 1, kMostPendingDocuments)) {
    const std::size_t slots = entries_.size();
    free_.reserve(slots);
    ready_.reserve(slots);
    replaced_.reserve(slots);
    renamed_.reserve(slots);
    wave_.reserve(slots);
    waveReplaced_.reserve(slots);
    removers_.reserve(settings_.removers);
    for (std::size_t slot = slots; slot > 0; --slot) free_.push_back(slot - 1);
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

void BatchCommit::StartRemovers() {
    removersStarted_ = true;
    // Fewer removers than asked are fewer; with none, the thread that commits removes.
    for (unsigned r = 0; r < settings_.removers; ++r) {
        std::thread remover;
        if (!StartThread(
                 remover, [this] { RemoverLoop(); }, settings_.threadFault)
                 .empty()) {
            break;
        }
        removers_.push_back(std::move(remover)); // within its room
        ++removing_;
    }
}

bool BatchCommit::WaveDue(Clock::time_point now) const {
    if (ready_.empty() && toSettle_ == 0) return false;
    return ready_.size() >= kWaveDocuments || free_.empty() || finishing_ ||
           now >= lastWave_ + kWaveInterval;
}

void BatchCommit::Add(std::size_t component, PendingDocument document, bool replacing) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (free_.empty()) {
        if (removing_ == 0 && replacedNext_ < replaced_.size()) {
            RemoveOne(lock); // no thread of their own: this one frees a slot
        } else if (!threaded_ && !committing_) {
            // All slots wait for a wave: without a commit thread this worker commits it.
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
    try {
        entry.temporaryPath = document.TemporaryPath();
    } catch (...) {
        // No memory for the path: the slot is free again, and the document goes with `document`.
        lock.lock();
        free_.push_back(slot);
        throw;
    }
    entry.fileSystem = document.FileSystemId();
    entry.replacing = replacing;
    entry.document = std::move(document);
    if (settings_.pendingChanged)
        settings_.pendingChanged(slot, component, entry.temporaryPath.c_str());

    lock.lock();
    // The removers start with the batch's first earlier document: a batch into a fresh OUTROOT
    // keeps the memory of their stacks (which a small address space may not have).
    if (replacing && !removersStarted_ && !finishing_) StartRemovers();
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
    while (!ready_.empty() || toSettle_ > 0 || committing_) {
        if (committing_) {
            changed_.wait(lock);
        } else {
            CommitDue(lock);
        }
    }
    // The last earlier documents: the removers take them and end.
    committed_ = true;
    replacedDue_.notify_all();
    while (removing_ == 0 && replacedNext_ < replaced_.size()) RemoveOne(lock);
    lock.unlock();
    for (std::thread& remover : removers_) remover.join();
    removers_.clear();
}

void BatchCommit::CommitDue(std::unique_lock<std::mutex>& lock) {
    committing_ = true;
    // Swapped, not copied: both keep their room for every slot.
    wave_.swap(ready_);
    for (const std::size_t slot : wave_) entries_[slot].committing = true;
    lastWave_ = Clock::now();
    lock.unlock();
    try {
        const std::vector<std::size_t> freed = CommitWave(wave_, waveReplaced_);
        lock.lock();
        for (const std::size_t slot : freed) {
            entries_[slot].committing = false;
            free_.push_back(slot); // within its room: every slot fits
        }
    } catch (...) {
        AbandonWave(lock); // only CommitWave throws, with the lock not held
    }
    // The earlier documents of the wave settled now, for the removers (within the room: each
    // slot is there once at most).
    replaced_.erase(replaced_.begin(),
                    replaced_.begin() + static_cast<std::ptrdiff_t>(replacedNext_));
    replacedNext_ = 0;
    replaced_.insert(replaced_.end(), waveReplaced_.begin(), waveReplaced_.end());
    waveReplaced_.clear();
    if (!replaced_.empty()) replacedDue_.notify_all();
    wave_.clear();
    toSettle_ = renamed_.size();
    committing_ = false;
    changed_.notify_all();
    while (removing_ == 0 && replacedNext_ < replaced_.size()) RemoveOne(lock);
}

void BatchCommit::RemoveOne(std::unique_lock<std::mutex>& lock) {
    const std::size_t slot = replaced_[replacedNext_++];
    lock.unlock();
    Entry& entry = entries_[slot];
    // A file that cannot be removed stays, a temporary document that the next batch removes.
    (void)entry.document.RemoveReplaced();
    if (settings_.pendingChanged) settings_.pendingChanged(slot, entry.component, nullptr);
    entry.document = PendingDocument();
    entry.temporaryPath.clear();
    lock.lock();
    free_.push_back(slot);
    if (free_.size() == 1) changed_.notify_all(); // a worker may wait for a slot
    if (settings_.onStep) {
        const std::size_t count = ++removed_;
        lock.unlock();
        try {
            settings_.onStep(CommitStep::kRemoved, count);
        } catch (...) {
            // A test's hook: the removal is done either way.
        }
        lock.lock();
    }
}

void BatchCommit::RemoverLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (replacedNext_ < replaced_.size()) {
            RemoveOne(lock);
        } else if (committed_) {
            break;
        } else {
            replacedDue_.wait(lock);
        }
    }
}

void BatchCommit::AbandonWave(std::unique_lock<std::mutex>& lock) noexcept {
    for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
        Entry& entry = entries_[slot];
        // Settled entries are no wave's any more; the others belong to this wave, as no other
        // slot is being committed.
        if (!entry.committing || entry.temporaryPath.empty()) continue;
        const bool renamed = entry.document.state() == PendingDocument::State::kCommitted;
        (void)entry.document.Discard(); // a document that still waited
        if (settings_.pendingChanged) settings_.pendingChanged(slot, entry.component, nullptr);
        try {
            if (settings_.settled) {
                settings_.settled(entry.component, renamed, renamed ? "" : kNoMemoryLeft);
            }
        } catch (...) {
            // The component keeps the status it had: not settled, counted as not converted.
        }
        entry.temporaryPath.clear();
    }
    renamed_.clear();
    lock.lock();
    for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
        if (!entries_[slot].committing) continue;
        entries_[slot].committing = false;
        free_.push_back(slot);
    }
}

void BatchCommit::Loop() {
    if (settings_.threadStarted) settings_.threadStarted();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (ready_.empty() && toSettle_ == 0) {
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

std::vector<std::size_t> BatchCommit::CommitWave(const std::vector<std::size_t>& wave,
                                                 std::vector<std::size_t>& replaced) {
    const auto step = [this](CommitStep which, std::size_t count) {
        if (settings_.onStep) settings_.onStep(which, count);
    };
    const auto release = [this](std::size_t slot) {
        if (settings_.pendingChanged) {
            settings_.pendingChanged(slot, entries_[slot].component, nullptr);
        }
    };
    const auto settle = [this](Entry& entry, bool committed, const std::string& reason) {
        if (settings_.settled) settings_.settled(entry.component, committed, reason);
        entry.document = PendingDocument();
        entry.temporaryPath.clear();
    };
    std::vector<std::size_t> freed;

    // The file systems to flush, those of the last wave's renames and of this wave's files: a
    // batch writes into one, mostly, but a component's folder may be a link to another.
    std::vector<FileSystem> systems;
    const auto systemOf = [&systems](Entry& entry) {
        for (std::size_t s = 0; entry.fileSystem != 0 && s < systems.size(); ++s) {
            if (systems[s].id == entry.fileSystem) return s;
        }
        systems.push_back({entry.fileSystem, &entry.document});
        return systems.size() - 1;
    };
    std::vector<std::size_t> renamedOn(renamed_.size());
    for (std::size_t i = 0; i < renamed_.size(); ++i)
        renamedOn[i] = systemOf(entries_[renamed_[i]]);
    std::vector<std::size_t> writtenOn(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i) writtenOn[i] = systemOf(entries_[wave[i]]);

    // 1 and 3: one flush a file system; where that fails, each file and each folder alone.
    for (FileSystem& system : systems) {
        system.flushed = system.document->FlushFileSystem() == OXE_OK;
    }
    std::vector<char> alive(wave.size(), 1);
    std::size_t whole = wave.size();
    for (std::size_t i = 0; i < wave.size(); ++i) {
        if (systems[writtenOn[i]].flushed) continue;
        Entry& entry = entries_[wave[i]];
        const long status = entry.document.Flush();
        if (status == OXE_OK) continue;
        const std::string reason = Reason();
        (void)entry.document.Discard();
        release(wave[i]);
        alive[i] = 0;
        --whole;
        settle(entry, false, reason);
        freed.push_back(wave[i]);
    }
    step(CommitStep::kFlushed, whole);
    // The last wave: in place for good (as convert's document is, even when its folder cannot
    // be flushed: it is complete either way), with a warning where the rename may not last.
    for (std::size_t i = 0; i < renamed_.size(); ++i) {
        const std::size_t slot = renamed_[i];
        Entry& entry = entries_[slot];
        std::string warning;
        if (!systems[renamedOn[i]].flushed && entry.document.FlushFolder() != OXE_OK) {
            warning = "the folder '" + entry.document.Folder() +
                      "' could not be flushed after the document was moved into place (" +
                      OXEGetLastErrorText() + "), so a crash may still bring back the earlier one";
        }
        if (entry.document.KeepsReplaced() && warning.empty()) {
            // The exchange lasts: its earlier document goes, on a remover's thread.
            if (settings_.settled) settings_.settled(entry.component, true, warning);
            entry.committing = false;
            replaced.push_back(slot); // within its room
            continue;
        }
        // Where the exchange may not last, the earlier document stays under the temporary name
        // (a crash may bring the names back as they were), for the next batch to remove.
        if (entry.document.KeepsReplaced()) release(slot);
        settle(entry, true, warning);
        freed.push_back(slot);
    }
    step(CommitStep::kSettled, renamed_.size());
    renamed_.clear();

    // 2: the renames of this wave, settled by the next flush. An earlier document the rename
    // replaces is kept aside, and stays registered under the temporary path until it is gone.
    for (std::size_t i = 0; i < wave.size(); ++i) {
        if (alive[i] == 0) continue;
        Entry& entry = entries_[wave[i]];
        const long status =
            entry.replacing ? entry.document.CommitKeepingReplaced() : entry.document.Commit();
        if (!entry.document.KeepsReplaced()) release(wave[i]);
        if (status != OXE_OK) {
            settle(entry, false, Reason());
            freed.push_back(wave[i]);
            continue;
        }
        renamed_.push_back(wave[i]);
        step(CommitStep::kRenamed, renamed_.size());
    }
    return freed;
}

} // namespace talvxml::cli
