// The batch's durable commit. The workers leave each complete document under its temporary name
// (talvxml::ConversionOptions::deferCommit) and go on with the next component; the documents are
// put in place in waves, each made of what has been written since the last one began:
//   1. one flush of each file system that the wave's folders lie on (FlushFileSystem: syncfs),
//      so that every temporary file of the wave is whole on disk;
//   2. the renames over TALVXML.xml (PendingDocument::Commit);
//   3. one more flush of those file systems, so that the renames last;
// and only then is a component of the wave reported converted. The flush of step 3 is the next
// wave's step 1: one flush makes the last wave's renames last and the next wave's files whole,
// so a batch flushes once a wave, and once more at its end. A crash or a power loss at any
// moment leaves each TALVXML.xml the earlier document or the complete new one, as a rename is
// only ever made of a file that is on disk.
//
// An earlier document that a rename replaces is not freed by the rename (freeing a file costs
// the file system more than the rename, one after another on the commit thread): it is
// exchanged with the new one (PendingDocument::CommitKeepingReplaced) and stays under the
// temporary name until the flush that makes the exchange last, then threads of their own
// remove it (RemoveReplaced), several at once. What a crash can leave behind are the temporary
// files of documents not yet renamed and of earlier documents not yet removed; the next batch
// into that folder removes them (TemporaryDocuments.h).
#pragma once

#include <talvxml/Conversion.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "system/WorkerPool.h"

namespace talvxml::cli {

// At most this many documents wait for their commit at once, those of the wave to come and those
// of the wave renamed before the next flush (fewer where the files the process may open leave
// room for fewer: each keeps its folder open, see DescriptorLimit.h): a worker whose document
// finds them all taken waits for the wave under way to end (only when the disk cannot keep up).
inline constexpr std::size_t kMostPendingDocuments = 2048;
// A wave begins as soon as this many documents wait, or kWaveInterval after the last one began,
// whichever comes first (at once when the last one took longer): at most a flush every
// interval, and a component waits for its commit about two intervals and two waves at most.
// Measured on a catalog of small components (docs/performance.md): much shorter intervals
// flush so often that the workers wait on the file system's journal, much longer ones leave
// too much for the flush at the end.
inline constexpr std::size_t kWaveDocuments = 512;
inline constexpr std::chrono::milliseconds kWaveInterval{20};
// The threads that remove the earlier documents of a batch's waves: freeing a file's data waits
// on the file system (ext4 with discards: about 180 us a file), and more at once overlap more of
// it with the conversions (8 against 4 and 1: docs/performance.md).
inline constexpr unsigned kRemovers = 8;

// The steps of one flush, for a test that stops a run between them: kFlushed, kSettled, then
// kRenamed for each document of the wave; and on the threads that remove the earlier documents
// of the settled waves, kRemoved for each.
enum class CommitStep : std::uint8_t {
    kFlushed, // the wave's documents are whole on disk, none renamed yet (count: how many)
    kSettled, // the last wave's renames are flushed, its components reported (count: how many)
    kRenamed, // one more document of the wave was renamed (count: how many so far)
    kRemoved, // one more earlier document was removed (count: how many so far in the batch)
};

struct CommitSettings {
    // How many documents may wait at once (1 to kMostPendingDocuments).
    std::size_t slots = kMostPendingDocuments;
    // How many threads remove the earlier documents (0: the commit thread does).
    unsigned removers = kRemovers;
    // The end of a component's document, on the thread that committed it: in place for good
    // (`committed`; `reason` then a warning, or ""), or not, with the reason (its temporary file
    // is then gone).
    std::function<void(std::size_t component, bool committed, const std::string& reason)> settled;
    // The temporary file of a waiting document of `component`, by slot (below
    // settings.slots): its path while it waits (the text stays as it is), and while the earlier
    // document that its rename replaced waits there to be removed; nullptr once it is renamed
    // (or that earlier document removed) or the document removed.
    std::function<void(std::size_t slot, std::size_t component, const char* temporaryPath)>
        pendingChanged;
    // On the commit thread, first and last thing (not on the threads that remove earlier
    // documents: they only unlink files that the temporary paths above name).
    std::function<void()> threadStarted;
    std::function<void()> threadEnding;
    // After each step of each wave (a test's), from the thread that took it.
    std::function<void(CommitStep step, std::size_t count)> onStep;
    ThreadFault threadFault;
};

// The waves of one batch, committed by a thread of their own. Without it (none could be started)
// the worker whose document makes a wave due commits it. A wave that runs out of memory settles
// its documents at once (those renamed converted, the others removed and failed with
// kNoMemoryLeft) and frees their slots, so the batch goes on to its end.
class BatchCommit {
public:
    explicit BatchCommit(CommitSettings settings);
    // Finishes.
    ~BatchCommit();
    BatchCommit(const BatchCommit&) = delete;
    BatchCommit& operator=(const BatchCommit&) = delete;

    // Starts the commit thread. Returns "" or why it cannot be started (the batch goes on
    // without it). The threads that remove earlier documents start with the first document
    // added that replaces one (with fewer than asked, or none, the batch goes on with those).
    std::string Start();
    // Hands over the complete document of `component`, from any thread. `replacing`: its output
    // folder held an earlier document (a file or a link of its name), which the commit keeps
    // aside and removes later.
    void Add(std::size_t component, PendingDocument document, bool replacing = false);
    // Commits every document still waiting, removes the earlier documents and ends the threads.
    // Add must not be called any more.
    void Finish();

private:
    struct Entry {
        std::size_t component = 0;
        PendingDocument document;
        std::string temporaryPath;
        std::uint64_t fileSystem = 0; // document.FileSystemId(), looked at by the adding thread
        bool replacing = false;
        bool committing = false; // taken by a wave or waiting to be settled by the next, guarded
    };
    using Clock = std::chrono::steady_clock;

    bool WaveDue(Clock::time_point now) const;          // with mutex_ held
    void CommitDue(std::unique_lock<std::mutex>& lock); // takes ready_ as a wave and commits it
    // One flush, the last wave settled, and the renames of `wave`, which is then the one to
    // settle. Returns the slots that are free again; those whose earlier document is to be
    // removed go to `replaced`.
    std::vector<std::size_t> CommitWave(const std::vector<std::size_t>& wave,
                                        std::vector<std::size_t>& replaced);
    // After CommitWave threw (no memory left): each document of the wave and of the last wave
    // not yet settled is settled, in place when it was renamed, else removed and failed; their
    // slots are free again (an earlier document kept aside then stays, for the next batch to
    // remove). Allocates nothing.
    void AbandonWave(std::unique_lock<std::mutex>& lock) noexcept;
    // Removes the earlier document of the slot at the front of replaced_, with mutex_ held
    // through `lock` (unlocked meanwhile), and frees the slot.
    void RemoveOne(std::unique_lock<std::mutex>& lock);
    void Loop();
    void RemoverLoop();
    void StartRemovers(); // with mutex_ held

    CommitSettings settings_;
    std::vector<Entry> entries_; // settings_.slots slots
    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable replacedDue_; // the removers' wake-up
    std::vector<std::size_t> free_;       // slots, guarded by mutex_
    std::vector<std::size_t> ready_;      // slots of the documents of the next wave, guarded
    // Slots of settled documents whose earlier document is to be removed, guarded; taken from
    // replacedNext_ on.
    std::vector<std::size_t> replaced_;
    std::size_t replacedNext_ = 0;
    std::size_t removed_ = 0;  // earlier documents removed so far, guarded
    std::size_t toSettle_ = 0; // renamed_.size(), guarded
    // Slots of the last wave's renamed documents, which the next flush settles; of the thread
    // that commits.
    std::vector<std::size_t> renamed_;
    std::vector<std::size_t> wave_; // the wave under way, its room kept (an allocation could fail)
    std::vector<std::size_t> waveReplaced_; // CommitWave's `replaced`, its room kept
    bool threaded_ = false;                 // the commit thread runs, guarded
    bool committing_ = false;               // a wave is under way, guarded
    bool finishing_ = false;                // guarded
    bool committed_ = false;       // every wave is committed: no earlier document comes any more
    unsigned removing_ = 0;        // the removers running, guarded
    bool removersStarted_ = false; // guarded
    Clock::time_point lastWave_;   // when the last wave began, guarded
    std::thread thread_;
    std::vector<std::thread> removers_;
};

} // namespace talvxml::cli
