// talvxml::PendingDocument, the document a deferred commit leaves: each step asked of it in each
// of its states, the folder it keeps whatever the host's current folder, the folder lock it holds
// while it waits, and the flushes; and ConvertFolder making (and taking back) its output folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ComponentFolder.h"
#include "Conversion.h"
#include "FaultSupport.h"
#include "OXEStatus.h"
#include "PlatformFaults.h"
#include "TestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

namespace fs = std::filesystem;
using talvxml::ConversionOptions;
using talvxml::ConversionResult;
using talvxml::ConvertFolder;
using talvxml::PendingDocument;
using State = talvxml::PendingDocument::State;
using namespace talvxml::test;

constexpr const char* kEarlier = "<?xml version=\"1.0\"?>\n<earlier/>\n";

// A component folder of an assembly, a part and its metadata.
void MakeComponent(const TempDir& dir, const std::string& folder = "") {
    ComponentFolder()
        .Metadata(MetadataText({{"UniqueID", "vq://P3"}}))
        .MakeIn(folder.empty() ? dir.path() : dir.path() / PathFromUtf8(folder));
}

ConversionResult Deferred(const std::string& in, const std::string& out) {
    ConversionOptions options;
    options.deferCommit = true;
    return ConvertFolder(in, out, options);
}

// Brings the waiting document of `result` into a state; false when a step failed.
using Steps = std::function<bool(PendingDocument&)>;

// What each step does to a document in a state: every row brings a new waiting document into
// its state, then asks each step of it.
TEST(PendingDocument, AStepOfADocumentThatDoesNotWaitFails) {
    struct Case {
        const char* what;
        State state;
        Steps into;
        bool committed; // TALVXML.xml is the new document afterwards
    };
    const std::vector<Case> cases = {
        {"waiting", State::kWaiting, [](PendingDocument&) { return true; }, false},
        {"committed", State::kCommitted, [](PendingDocument& d) { return d.Commit() == 0; }, true},
        {"discarded", State::kDiscarded, [](PendingDocument& d) { return d.Discard() == 0; },
         false},
        {"moved away", State::kEmpty,
         [](PendingDocument& d) {
             PendingDocument taken = std::move(d);
             return taken.Discard() == 0;
         },
         false},
        {"never made", State::kEmpty, [](PendingDocument& d) { return (d = {}), true; }, false},
    };
    TempDir in, out;
    MakeComponent(in);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        out.Write("TALVXML.xml", kEarlier);
        ConversionResult result = Deferred(in.str(), out.str());
        ASSERT_EQ(result.status, 0) << result.reason;
        ASSERT_EQ(result.pending.state(), State::kWaiting);
        const std::string document = ReadFile(result.pending.TemporaryPath());
        ASSERT_TRUE(c.into(result.pending));
        PendingDocument& pending = result.pending;
        EXPECT_EQ(pending.state(), c.state);
        EXPECT_EQ(pending.HoldsDocument(), c.state == State::kWaiting);
        if (c.state == State::kWaiting) {
            EXPECT_EQ(pending.Flush(), 0) << OXEGetLastErrorText();
            EXPECT_EQ(pending.FlushFolder(), 0) << OXEGetLastErrorText();
            EXPECT_EQ(pending.Discard(), 0);
            EXPECT_EQ(pending.state(), State::kDiscarded);
        } else {
            EXPECT_EQ(pending.Flush(), OXE_E_NO_DOCUMENT);
            EXPECT_NE(OXEGetLastErrorText().find("not waiting"), std::string::npos)
                << OXEGetLastErrorText();
            EXPECT_EQ(pending.Discard(), OXE_E_NO_DOCUMENT);
            EXPECT_EQ(pending.state(), c.state) << "a step that failed changed the state";
            // The folder of a committed document is flushed after its commit, through the
            // folder it keeps; of any other there is nothing to flush.
            EXPECT_EQ(pending.FlushFolder(), c.committed ? long{OXE_OK} : long{OXE_E_NO_DOCUMENT});
        }
        EXPECT_EQ(pending.Commit(), OXE_E_NO_DOCUMENT) << "committed twice, or nothing";
        EXPECT_TRUE(TemporaryFilesIn(out.path()).empty());
        EXPECT_TRUE(ReadFile(out.path() / "TALVXML.xml") == (c.committed ? document : kEarlier));
    }
}

// A Commit that fails (a folder stands where the document goes) removes the file: the document
// is kFailed, and a second Commit, a Flush or a Discard fail without touching anything.
TEST(PendingDocument, AFailedCommitLeavesNothingToCommitAgain) {
    TempDir in, out;
    MakeComponent(in);
    out.Write("TALVXML.xml/inside", "a folder where the document goes");
    ConversionResult result = Deferred(in.str(), out.str());
    ASSERT_EQ(result.status, 0) << result.reason;
    EXPECT_EQ(result.pending.Commit(), OXE_E_FINISH_DOCUMENT);
    EXPECT_EQ(result.pending.state(), State::kFailed);
    EXPECT_TRUE(TemporaryFilesIn(out.path()).empty());
    for (const auto& step : std::vector<std::function<long()>>{
             [&] { return result.pending.Commit(); }, [&] { return result.pending.Flush(); },
             [&] { return result.pending.Discard(); },
             [&] { return result.pending.FlushFolder(); }}) {
        EXPECT_EQ(step(), OXE_E_NO_DOCUMENT);
    }
    EXPECT_EQ(ReadFile(out.path() / "TALVXML.xml" / "inside"), "a folder where the document goes");
}

// Converted with relative folders, then committed after the host changed its current folder
// (where another folder of the same names lies): the document goes where it was made, and the
// other folder stays as it was.
TEST(PendingDocument, KeepsTheFolderItWasMadeInWhateverTheCurrentFolder) {
    for (const char* ending : {"commit", "discard"}) {
        SCOPED_TRACE(ending);
        TempDir first, second;
        MakeComponent(first, "in");
        first.Write("out/TALVXML.xml", kEarlier);
        second.Write("out/TALVXML.xml", kEarlier);
        ConversionResult result;
        {
            const CurrentFolder at(first.path());
            result = Deferred("in", "out");
        }
        ASSERT_EQ(result.status, 0) << result.reason;
        const std::string document = ReadFile(first.path() / result.pending.TemporaryPath());
        const CurrentFolder elsewhere(second.path());
        const bool commit = std::string(ending) == "commit";
        if (commit) {
            EXPECT_EQ(result.pending.Flush(), 0) << OXEGetLastErrorText();
            EXPECT_EQ(result.pending.Commit(), 0) << OXEGetLastErrorText();
            EXPECT_EQ(result.pending.FlushFolder(), 0) << OXEGetLastErrorText();
        } else {
            EXPECT_EQ(result.pending.Discard(), 0);
        }
        EXPECT_EQ(result.pending.FinalPath(), Joined("out", "TALVXML.xml")) << "as it was given";
        EXPECT_TRUE(ReadFile(first.path() / "out" / "TALVXML.xml") ==
                    (commit ? document : kEarlier));
        EXPECT_TRUE(TemporaryFilesIn(first.path() / "out").empty());
        EXPECT_EQ(EntriesOf(second.path() / "out"), std::vector<std::string>{"TALVXML.xml"});
        EXPECT_EQ(ReadFile(second.path() / "out" / "TALVXML.xml"), kEarlier);
    }
}

// ConvertFolder makes the output folder with its missing parents, as convert does, and takes
// back what it made (each while it is empty) when the conversion fails; a folder that was there
// stays.
TEST(PendingDocument, ConvertFolderMakesItsOutputFolderAndTakesItBackWhenItFails) {
    struct Case {
        const char* what;
        bool rejected; // a name without extension: no document
        bool deferred; // a deferred commit
        bool scanOnly; // nothing written, nothing made
    };
    for (const Case& c :
         {Case{"converted", false, false, false}, Case{"deferred", false, true, false},
          Case{"rejected", true, false, false}, Case{"rejected, deferred", true, true, false},
          Case{"scan only", false, false, true}}) {
        SCOPED_TRACE(c.what);
        TempDir in, root;
        MakeComponent(in);
        if (c.rejected) in.Write("Makefile");
        root.Mkdir("there");
        const fs::path out = root.path() / "there" / "made" / "deeper";
        ConversionOptions options;
        options.deferCommit = c.deferred;
        options.scanOnly = c.scanOnly;
        ConversionResult result = ConvertFolder(in.str(), Utf8(out), options);
        EXPECT_EQ(result.ok(), !c.rejected) << result.reason;
        const bool written = !c.rejected && !c.scanOnly;
        EXPECT_EQ(fs::exists(out), written);
        EXPECT_EQ(fs::exists(root.path() / "there" / "made"), written);
        EXPECT_TRUE(fs::is_directory(root.path() / "there"));
        if (c.deferred && written) {
            EXPECT_TRUE(result.pending.HoldsDocument());
            EXPECT_EQ(result.pending.Commit(), 0);
        }
        EXPECT_EQ(fs::exists(out / "TALVXML.xml"), written);
    }
}

#ifndef _WIN32

// Whether another open file description can take `folder`'s exclusive lock at once (as a writer
// that removes a killed run's temporary documents does).
bool ExclusiveLockFree(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// From the making of its file until it is committed or discarded, a document holds the shared
// lock of its folder, so that no other writer takes its file for a killed run's; the lock goes
// with the document's end, however it ends.
TEST(PendingDocument, AWaitingDocumentHoldsItsFoldersLock) {
    struct Case {
        const char* what;
        Steps end;
    };
    for (const Case& c : {Case{"committed", [](PendingDocument& d) { return d.Commit() == 0; }},
                          Case{"discarded", [](PendingDocument& d) { return d.Discard() == 0; }},
                          Case{"destroyed", [](PendingDocument& d) { return (d = {}), true; }}}) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", named from the start" : ""));
            std::optional<NamedFilesGuard> namedFiles;
            if (named) namedFiles.emplace();
            TempDir in, out;
            MakeComponent(in);
            ASSERT_TRUE(ExclusiveLockFree(out.path()));
            ConversionResult result = Deferred(in.str(), out.str());
            ASSERT_EQ(result.status, 0) << result.reason;
            EXPECT_FALSE(ExclusiveLockFree(out.path()));
            ASSERT_TRUE(c.end(result.pending));
            EXPECT_TRUE(ExclusiveLockFree(out.path()));
        }
    }
}

// A document is not made while another holds the folder's exclusive lock for longer than a
// removal of temporary documents takes: the conversion fails with the reason, and leaves no file.
// (The child's wait is shortened from the library's ten seconds.)
TEST(PendingDocument, AFolderHeldExclusivelyGetsNoDocument) {
    TempDir in, out;
    MakeComponent(in);
    const int holder = open(out.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const ChildResult run = RunInChild([&]() -> int {
        talvxml::faults::SetFolderLockWait(50);
        const ConversionResult result = ConvertFolder(in.str(), out.str());
        std::printf("%ld %s", result.status, result.reason.c_str());
        return 0;
    });
    close(holder);
    EXPECT_EQ(run.out.rfind(std::to_string(OXE_E_CREATE_DOCUMENT) + " ", 0), 0U) << run.out;
    EXPECT_NE(run.out.find("holds the folder's lock"), std::string::npos) << run.out;
    EXPECT_TRUE(EntriesOf(out.path()).empty());
}

// FlushFileSystem of what is no folder nor file (a FIFO without a writer, a device) flushes the
// file system that holds it without opening it, so it never waits on a writer nor wakes a device.
TEST(PendingDocument, FlushFileSystemNeverWaitsOnAFifoOrADevice) {
    TempDir dir;
    const fs::path fifo = dir.path() / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo.string(), std::string("/dev/null"), dir.str(),
                                    (dir.path() / "no-such-file").string()}) {
        SCOPED_TRACE(path);
        const ChildResult run = RunInChild([&]() -> int {
            alarm(20); // ends a child that waits
            return talvxml::FlushFileSystem(path) == OXE_OK ? 0 : 1;
        });
        EXPECT_EQ(run.signal, 0) << "it waited";
        EXPECT_EQ(run.exitCode, path.ends_with("no-such-file") ? 1 : 0);
    }
}

#endif

} // namespace
