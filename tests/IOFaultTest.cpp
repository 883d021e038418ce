// Whatever the disk does, a conversion writes the whole document or fails cleanly: a negative
// status (the command line: exit 1 and one line naming the path), the earlier TALVXML.xml as it
// was, and no temporary file left. A run killed at any moment never leaves a truncated document,
// nor does a batch killed in any phase of its commit.
#include <gtest/gtest.h>

#ifdef _WIN32
// Both cases need POSIX: a file-size limit (RLIMIT_FSIZE), and fork and SIGKILL.
TEST(IOFault, OutputFaultsLeaveTheEarlierDocumentAndNoTemporaryFile) {
    GTEST_SKIP() << "POSIX only: the faults come from RLIMIT_FSIZE in a forked child";
}
TEST(IOFault, InterruptedCommandLineLeavesNothingItMade) {
    GTEST_SKIP() << "POSIX only: signals (Win32CommandLine.InterruptedCheckLeavesNothingItMade "
                    "sends Ctrl-C and Ctrl-Break)";
}
TEST(IOFault, KilledRunNeverLeavesATruncatedDocument) {
    GTEST_SKIP() << "POSIX only: a forked child killed with SIGKILL";
}
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef TALVXML_CLI_PATH
#include "batch/BatchEngine.h"
#include "batch/GuardedBatch.h"
#endif
#include "ComponentFolder.h"
#include "FaultSupport.h"
#include "OXEStatus.h"
#include "TALVXMLBuilder.h"
#include "TestSupport.h"
#include "TraceLog.h"

namespace {

namespace fs = std::filesystem;
using namespace talvxml::test;

void WriteBytes(const fs::path& path, const std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

// A component of an assembly, `parts` part files and a metadata file whose description makes
// every structure element about `descriptionBytes` long.
void MakeComponent(const fs::path& input, int parts, std::size_t descriptionBytes) {
    ComponentFolder()
        .NumberedParts(parts, "part", 5)
        .Metadata(MetadataText({{"Name", "Pump"},
                                {"UniqueID", "vq://P-1"},
                                {"CreatedTimestamp", "1718000000"},
                                {"Description", std::string(descriptionBytes, 'd')}}))
        .MakeIn(input);
}

// What the child process does before the run: a limit on the size of files it writes, and
// giving up root's rights.
struct ChildSetup {
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool unprivileged = false;

    // Returns false when the setup could not be made. The library's host ignores SIGXFSZ, so
    // that a write past the limit fails with EFBIG; the command line is started as a shell
    // starts it, with the signal's default action (ending the process), and must see to it.
    bool Apply(bool ignoreFileSizeSignal) const {
        if (fileSizeLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        }
        return !unprivileged || BecomeNobody();
    }
};

// One fault of the output side: how the output is set up, and what the run is held to.
struct OutputFault {
    using Prepare = std::function<fs::path(const fs::path& root, const std::string& earlier)>;
    OutputFault(std::string label_, Prepare prepare_, ChildSetup setup_ = {},
                bool librarySucceeds_ = false, bool cliSucceeds_ = false)
        : label(std::move(label_)),
          prepare(std::move(prepare_)),
          setup(setup_),
          librarySucceeds(librarySucceeds_),
          cliSucceeds(cliSucceeds_) {}

    std::string label;
    // Builds the fault under `root` (where an earlier document may be placed); returns the
    // output folder to convert into.
    Prepare prepare;
    ChildSetup setup;
    bool librarySucceeds; // the document fits, so the run writes it
    bool cliSucceeds;     // the command line makes a missing output folder itself
};

// An output folder that holds an earlier document.
fs::path FolderWithEarlier(const fs::path& root, const std::string& earlier) {
    const fs::path out = root / "out";
    fs::create_directories(out);
    WriteBytes(out / "TALVXML.xml", earlier);
    return out;
}

std::vector<OutputFault> OutputFaults(std::size_t documentSize) {
    std::vector<OutputFault> faults = {
        {"output folder missing",
         [](const fs::path& root, const std::string&) { return root / "missing"; },
         {},
         false,
         true},
        {"output folder is a file",
         [](const fs::path& root, const std::string& earlier) {
             WriteBytes(root / "plain", earlier);
             return root / "plain";
         }},
        {"output folder below a file",
         [](const fs::path& root, const std::string& earlier) {
             WriteBytes(root / "plain", earlier);
             return root / "plain" / "out";
         }},
        {"output folder read-only",
         [](const fs::path& root, const std::string& earlier) {
             const fs::path out = FolderWithEarlier(root, earlier);
             fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
             return out;
         },
         {RLIM_INFINITY, true}},
        {"TALVXML.xml is a folder",
         [](const fs::path& root, const std::string& earlier) {
             const fs::path out = root / "out";
             fs::create_directories(out / "TALVXML.xml");
             WriteBytes(out / "TALVXML.xml" / "inside", earlier);
             return out;
         }},
    };
    // The document grows past a file-size limit: before its first byte, inside the first
    // block, at the block boundaries of the writer, one byte short of the end.
    for (const rlim_t limit :
         {rlim_t{0}, rlim_t{1}, rlim_t{4096}, rlim_t{256 * 1024 - 1}, rlim_t{256 * 1024},
          rlim_t{256 * 1024 + 1}, rlim_t{documentSize - 1}, rlim_t{documentSize}}) {
        const bool fits = limit >= documentSize;
        faults.push_back({"file-size limit " + std::to_string(limit),
                          FolderWithEarlier,
                          {limit, false},
                          fits,
                          fits});
    }
    return faults;
}

// The library's run in a child, writing its document unnamed until complete where it can, or
// `named` from the start: prints its status, then the reason, on stdout.
ChildResult ConvertInChild(const fs::path& input, const fs::path& output, const ChildSetup& setup,
                           bool named) {
    return RunInChild([&]() -> int {
        if (!setup.Apply(true)) return 3;
        talvxml::faults::SetUnnamedFilesUnavailable(named);
        OXESetLastErrorText("");
        TALVXMLBuilder builder;
        OXEUnicodeString in(input.string());
        OXEUnicodeString out(output.string());
        int unused1 = 0, unused2 = 0;
        const long status = builder.convertIntoTALVXML(in, out, unused1, unused2);
        std::printf("%ld\n%s", status, OXEGetLastErrorText().c_str());
        return 0;
    });
}

TEST(IOFault, OutputFaultsLeaveTheEarlierDocumentAndNoTemporaryFile) {
    TempDir work;
    const fs::path input = work.path() / "input";
    MakeComponent(input, 600, 500);
    fs::create_directories(work.path() / "reference");
    const Conversion reference = Convert(input, work.path() / "reference");
    ASSERT_EQ(reference.status, 0);
    ASSERT_GT(reference.document.size(), std::size_t{1} << 20); // spans several writer blocks
    const std::string earlier = "<?xml version=\"1.0\"?>\n<earlier/>\n";

    for (const OutputFault& fault : OutputFaults(reference.document.size())) {
        SCOPED_TRACE(fault.label);
        // The library (its document unnamed until complete, then named from the start), then
        // the command line, each on the fault made afresh.
        for (const char* way : {"library", "library, named", "command line"}) {
            SCOPED_TRACE(way);
            const bool cli = std::string_view(way) == "command line";
            TempDir root;
            OpenToEveryone(root.path());
            const fs::path out = fault.prepare(root.path(), earlier);
            const Snapshot before = TakeSnapshot(root.path());
            ChildResult run;
            if (!cli) {
                run = ConvertInChild(input, out, fault.setup,
                                     std::string_view(way) == "library, named");
            } else {
#ifdef TALVXML_CLI_PATH
                const ChildSetup setup = fault.setup;
                run = RunCli({"convert", input.string(), out.string()}, [setup] {
                    if (!setup.Apply(false)) _exit(3);
                });
#else
                continue;
#endif
            }
            ASSERT_EQ(run.signal, 0) << run.err;
            ASSERT_NE(run.exitCode, 3)
                << "the child could not set its limit or give up root's rights";
            const bool succeeds = cli ? fault.cliSucceeds : fault.librarySucceeds;
            if (succeeds) {
                EXPECT_EQ(run.exitCode, 0) << run.err;
                if (!cli) {
                    EXPECT_EQ(run.out.substr(0, 2), "0\n") << run.out;
                }
                EXPECT_TRUE(ReadFile(out / "TALVXML.xml") == reference.document);
                EXPECT_TRUE(TemporaryFilesIn(out).empty());
                continue;
            }
            if (cli) {
                EXPECT_EQ(run.exitCode, 1);
                // One line on stderr that names the output folder.
                EXPECT_EQ(run.err.rfind("talvxml: ", 0), 0u) << run.err;
                EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
                EXPECT_NE(run.err.find(out.string()), std::string::npos) << run.err;
                EXPECT_TRUE(run.out.empty()) << run.out;
            } else {
                ASSERT_EQ(run.exitCode, 0) << run.err;
                EXPECT_EQ(run.out[0], '-') << "status " << run.out;
                EXPECT_NE(run.out.find(out.string()), std::string::npos) << run.out;
            }
            // Nothing changed: the earlier document byte for byte, and no temporary file.
            const Snapshot after = TakeSnapshot(root.path());
            EXPECT_TRUE(after == before)
                << "before: " << Keys(before) << "\nafter: " << Keys(after);
        }
    }
}

// The command line stopped by a signal that a user or the system sends (Ctrl-C, Ctrl-\\, a kill,
// a hang-up, a reader of -v that went away) while it writes the document, or with --verify while
// the checker reads the complete document under its temporary name: it ends by that signal, as a
// shell expects, and leaves nothing behind, neither a temporary file nor a folder that it made
// for OUTPUT. The command line's own code runs in a child that stops at the moment itself: while
// writing, at the document's first write past a file-size limit (its SIGXFSZ says so); while
// checking, when the checker's own conversion of the folder (in TMPDIR) opens a metadata file:
// then no folder of the checker's is left in TMPDIR either.
#ifdef TALVXML_CLI_PATH
void NoCoreFile() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none); // SIGQUIT's default action would write one
}

// The moment of the child that the SIGXFSZ handler says it reached.
const ChildMoment* writingMoment = nullptr;

extern "C" void ReachedWhileWriting(int) {
    writingMoment->Reached();
}
#endif

TEST(IOFault, InterruptedCommandLineLeavesNothingItMade) {
#ifndef TALVXML_CLI_PATH
    GTEST_SKIP() << "no command line in this build";
#else
    TempDir work;
    const fs::path input = work.path() / "input";
    MakeComponent(input, 4000, 1000);
    if (!UnnamedFilesWorkIn(work.path())) GTEST_SKIP() << "no unnamed files here";
    const std::string earlier = "<?xml version=\"1.0\"?>\n<earlier/>\n";
    for (const bool verify : {false, true}) {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
            for (const bool made : {false, true}) {
                SCOPED_TRACE(std::string(verify ? "checking, " : "writing, ") + strsignal(sig) +
                             (made ? ", OUTPUT made" : ", OUTPUT there"));
                TempDir root, scratch; // scratch: TMPDIR, for the checker's conversion
                const fs::path out = made ? root.path() / "made" / "a" / "b"
                                          : FolderWithEarlier(root.path(), earlier);
                const Snapshot before = TakeSnapshot(root.path());
                std::vector<std::string> args = {"convert", input.string(), out.string()};
                if (verify) args.insert(args.begin() + 1, "--verify");
                ChildMoment moment;
                bool reached = false;
                bool atTheMoment = false;
                const ChildResult run = RunCommandLineInChild(
                    args,
                    [&] {
                        NoCoreFile();
                        setenv("TMPDIR", scratch.str().c_str(), 1);
                        if (verify) {
                            // The first opening of a metadata file by the checker's own
                            // conversion, in TMPDIR, while the document waits named.
                            talvxml::faults::SetMetadataFaults([&](std::string_view) {
                                if (HoldsEntry(out, ".TALVXML.xml.") &&
                                    HoldsCheckerFolder(scratch.path())) {
                                    moment.Reached();
                                }
                                return talvxml::faults::MetadataFault{};
                            });
                        } else {
                            writingMoment = &moment;
                            signal(SIGXFSZ, ReachedWhileWriting);
                            const rlimit limit{4096, 4096};
                            setrlimit(RLIMIT_FSIZE, &limit);
                        }
                    },
                    [&](pid_t child) {
                        reached = moment.AwaitReached();
                        // What the moment is: the document being written, or named and waiting
                        // while the checker's conversion runs in TMPDIR.
                        atTheMoment = verify ? HoldsEntry(out, ".TALVXML.xml.") &&
                                                   HoldsCheckerFolder(scratch.path())
                                             : OpenFileSizeIn(child, out) > 0;
                        kill(child, sig);
                    });
                ASSERT_TRUE(reached) << "the child ended before the moment: " << run.err;
                EXPECT_TRUE(atTheMoment);
                EXPECT_EQ(run.signal, sig) << "exit code " << run.exitCode << ": " << run.err;
                const Snapshot after = TakeSnapshot(root.path());
                EXPECT_TRUE(after == before)
                    << "before: " << Keys(before) << "\nafter: " << Keys(after);
                // Nor a folder of the checker's in TMPDIR, whose conversion was running.
                EXPECT_EQ(EntriesOf(scratch.path()), std::vector<std::string>{});
            }
        }
    }
#endif
}

// A run killed at a moment: when the trace shows `trigger` (the child stops there), or
// `delay` after it (the child goes on), or once the temporary file holds `bytes` bytes.
struct KillMoment {
    std::string label;
    std::string trigger;
    bool stopAtTrigger = false;
    std::chrono::microseconds delay{0};
    std::uintmax_t bytes = 0;
};

// Kills the child `child` that writes its document into `out` at `moment` (after the byte on
// `ready` says it reached the trigger); returns whether it was writing the document then.
bool KillAt(const KillMoment& moment, int ready, pid_t child, const fs::path& out) {
    char byte = 0;
    if (read(ready, &byte, 1) == 1) {
        if (moment.bytes > 0) {
            // Until the document it writes has grown that far, or is no longer open.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            for (bool seen = false; std::chrono::steady_clock::now() < until;) {
                const long long size = OpenFileSizeIn(child, out);
                if (size < 0 && seen) break;
                seen = seen || size >= 0;
                if (size >= static_cast<long long>(moment.bytes)) break;
            }
        }
        std::this_thread::sleep_for(moment.delay);
    }
    const bool writing = OpenFileSizeIn(child, out) >= 0;
    kill(child, SIGKILL);
    return writing;
}

TEST(IOFault, KilledRunNeverLeavesATruncatedDocument) {
    TempDir work;
    const fs::path input = work.path() / "input";
    MakeComponent(input, 4000, 1000);
    fs::create_directories(work.path() / "reference");
    fs::create_directories(work.path() / "earlier");
    const Conversion reference = Convert(input, work.path() / "reference");
    ASSERT_EQ(reference.status, 0);
    const Conversion earlierRun = Convert(work.path() / "reference", work.path() / "earlier");
    const std::string earlier = earlierRun.document;
    ASSERT_FALSE(earlier.empty());

    using std::chrono::microseconds;
    const std::vector<KillMoment> moments = {
        {"while reading metadata", "Metadata found ", true, microseconds(0), 0},
        {"before the writer is made", "outputFile ", true, microseconds(0), 0},
        {"1 ms into writing", "outputFile ", false, microseconds(1000), 0},
        {"10 ms into writing", "outputFile ", false, microseconds(10000), 0},
        {"50 ms into writing", "outputFile ", false, microseconds(50000), 0},
        {"after 256 KiB", "outputFile ", false, microseconds(0), 256 * 1024},
        {"after 2 MiB", "outputFile ", false, microseconds(0), 2 << 20},
        {"after 8 MiB", "outputFile ", false, microseconds(0), 8 << 20},
        {"after the end", "Finished building TALVXML ", true, microseconds(0), 0},
    };
    // Written to an unnamed file until it is complete, a document killed half-way leaves no
    // trace at all; on a file system without unnamed files it may leave its temporary file.
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed until complete" : "named from the start");
        if (unnamed && !UnnamedFilesWorkIn(work.path())) continue;
        int killedMidWrite = 0;
        for (const KillMoment& moment : moments) {
            SCOPED_TRACE(moment.label);
            TempDir root;
            const fs::path out = FolderWithEarlier(root.path(), earlier);
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            bool writing = false;
            const ChildResult run = RunInChild(
                [&]() -> int {
                    close(ready[0]);
                    if (!unnamed) talvxml::faults::SetUnnamedFilesUnavailable(true);
                    TraceLog::SetSink([&](std::string_view line) {
                        if (line.rfind(moment.trigger, 0) != 0) return;
                        (void)!write(ready[1], "!", 1);
                        while (moment.stopAtTrigger) pause(); // until the kill
                    });
                    TALVXMLBuilder builder;
                    OXEUnicodeString in(input.string());
                    OXEUnicodeString outFolder(out.string());
                    int unused1 = 0, unused2 = 0;
                    builder.convertIntoTALVXML(in, outFolder, unused1, unused2);
                    return 0;
                },
                [&](pid_t child) {
                    close(ready[1]);
                    writing = KillAt(moment, ready[0], child, out);
                    close(ready[0]);
                });
            EXPECT_TRUE(run.signal == SIGKILL || run.exitCode == 0);
            const std::string document = ReadFile(out / "TALVXML.xml");
            const bool isEarlier = document == earlier;
            const bool isReference = document == reference.document;
            EXPECT_TRUE(isEarlier || isReference)
                << "TALVXML.xml holds " << document.size() << " bytes, neither document";
            if (moment.trigger != "outputFile " || moment.stopAtTrigger) {
                EXPECT_EQ(isReference, moment.trigger == "Finished building TALVXML ");
            }
            if (writing) ++killedMidWrite;
            const std::vector<std::string> temps = TemporaryFilesIn(out);
            if (unnamed) {
                EXPECT_TRUE(temps.empty()) << temps.front();
            } else {
                EXPECT_LE(temps.size(), 1u);
                if (!temps.empty()) {
                    EXPECT_TRUE(isEarlier);
                }
            }
        }
        // At least the kills by size land while the document is being written.
        EXPECT_GE(killedMidWrite, 1);
        RecordProperty(unnamed ? "killed_mid_write_unnamed" : "killed_mid_write_named",
                       killedMidWrite);
    }
}

#ifdef TALVXML_CLI_PATH
// A batch over earlier documents ended in a phase of its commit, by SIGKILL as a crash would end
// it, or by a second SIGINT or SIGTERM as a user or a scheduler ends it: while a worker is in the
// middle of a document, between a wave's flush and its renames, in the middle of the renames
// (each exchanges the new document with the earlier one), once a wave is in place, while the
// earlier documents of a wave in place are removed, and at moments that fall where they fall. A
// crash may leave temporary files: whole new documents not yet renamed, earlier documents not
// yet removed; a signal leaves none.
struct BatchKillMoment {
    std::string label;
    enum Phase { kWriting, kFlushed, kRenaming, kSettled, kRemoving, kAfterDelay } phase;
    std::chrono::milliseconds delay{0}; // kAfterDelay: after the batch began
};

TEST(IOFault, KilledBatchLeavesEachDocumentEarlierOrComplete) {
    using talvxml::cli::CommitStep;
    TempDir work;
    // Components whose documents take a while to write, one with a name without extension: with
    // --keep-rejected its document is written all the same, and the trace says when its writer
    // reaches that entry, half-way through.
    constexpr std::size_t kComponents = 24;
    std::vector<talvxml::cli::BatchComponent> components;
    std::vector<std::string> reference, earlier;
    fs::create_directories(work.path() / "reference");
    for (std::size_t i = 0; i < kComponents; ++i) {
        const std::string name = "c" + std::to_string(100 + i);
        const fs::path input = work.path() / "catalog" / name;
        MakeComponent(input, 300, 100);
        if (i == 7) WriteBytes(input / "part_zz", "");
        components.push_back({name, talvxml::test::Utf8(input)});
        const Conversion single = Convert(input, work.path() / "reference");
        ASSERT_EQ(single.status, 0);
        reference.push_back(single.document);
        earlier.push_back("<?xml version=\"1.0\"?>\n<earlier n=\"" + std::to_string(i) + "\"/>\n");
    }
    using std::chrono::milliseconds;
    const std::vector<BatchKillMoment> moments = {
        {"while a document is written", BatchKillMoment::kWriting},
        {"between a wave's flush and its renames", BatchKillMoment::kFlushed},
        {"in the middle of a wave's renames", BatchKillMoment::kRenaming},
        {"once a wave is in place", BatchKillMoment::kSettled},
        {"while the earlier documents are removed", BatchKillMoment::kRemoving},
        {"2 ms into the batch", BatchKillMoment::kAfterDelay, milliseconds(2)},
        {"10 ms into the batch", BatchKillMoment::kAfterDelay, milliseconds(10)},
        {"30 ms into the batch", BatchKillMoment::kAfterDelay, milliseconds(30)},
    };
    enum class Ending { kKilled, kSecondSignal };
    for (const Ending ending : {Ending::kKilled, Ending::kSecondSignal})
        for (const BatchKillMoment& moment : moments) {
            const bool killed = ending == Ending::kKilled;
            SCOPED_TRACE(moment.label + (killed ? ", SIGKILL" : ", SIGINT then SIGTERM"));
            TempDir root;
            const auto plan =
                talvxml::cli::PlanBatch(components, talvxml::test::Utf8(root.path() / "out"));
            for (std::size_t i = 0; i < kComponents; ++i) {
                fs::create_directories(plan[i].outputFolder);
                WriteBytes(plan[i].document, earlier[i]);
            }
            talvxml::cli::BatchSettings settings;
            settings.workers = 3;
            settings.keepRejected = true;
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            // In the child: says it reached the moment, then waits there for the kill.
            const auto reached = [&] {
                (void)!write(ready[1], "!", 1);
                for (;;) pause();
            };
            std::size_t waveSize = 0; // the wave's, on the thread that commits
            settings.onCommitStep = [&](CommitStep step, std::size_t count) {
                if (step == CommitStep::kFlushed) waveSize = count;
                const bool several = waveSize >= 2;
                if ((moment.phase == BatchKillMoment::kFlushed && step == CommitStep::kFlushed &&
                     several) ||
                    (moment.phase == BatchKillMoment::kRenaming && step == CommitStep::kRenamed &&
                     several && count == 1) ||
                    (moment.phase == BatchKillMoment::kSettled && step == CommitStep::kSettled &&
                     count >= 2) ||
                    (moment.phase == BatchKillMoment::kRemoving && step == CommitStep::kRemoved &&
                     count == 1)) {
                    reached();
                }
            };
            bool met = false;
            const ChildResult run = RunInChild(
                [&]() -> int {
                    close(ready[0]);
                    if (moment.phase == BatchKillMoment::kWriting) {
                        TraceLog::SetSink([&](std::string_view line) {
                            if (line.rfind("ERROR no extension", 0) == 0) reached();
                        });
                    } else if (moment.phase == BatchKillMoment::kAfterDelay) {
                        (void)!write(ready[1], "!", 1);
                    }
                    talvxml::cli::BatchResults results(plan.size());
                    if (killed) {
                        talvxml::cli::ConvertBatch(plan, results, settings);
                    } else {
                        talvxml::cli::SignalGuard guard(
                            talvxml::cli::SignalGuard::Mode::kStop,
                            talvxml::cli::GuardedBatchSlots(settings.workers),
                            settings.workers + 1);
                        talvxml::cli::ConvertGuardedBatch(plan, results, settings, guard);
                    }
                    return 0;
                },
                [&](pid_t child) {
                    close(ready[1]);
                    char byte = 0;
                    met = read(ready[0], &byte, 1) == 1;
                    close(ready[0]);
                    if (moment.phase == BatchKillMoment::kAfterDelay) {
                        std::this_thread::sleep_for(moment.delay);
                    }
                    if (killed) {
                        kill(child, SIGKILL);
                    } else {
                        kill(child, SIGINT);
                        kill(child, SIGTERM);
                    }
                });
            if (moment.phase != BatchKillMoment::kAfterDelay) {
                ASSERT_TRUE(met) << "the batch ended without reaching the moment";
                if (killed) {
                    EXPECT_EQ(run.signal, SIGKILL);
                } else {
                    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
                }
            }
            // Each document the earlier one or the complete new one; temporary files only of
            // documents that waited for their commit (whole ones: a wave's are flushed first),
            // beside the earlier document, and of earlier documents not yet removed, beside the
            // new one.
            std::size_t renewed = 0;
            std::size_t keptEarlier = 0; // earlier documents left beside new ones
            for (std::size_t i = 0; i < kComponents; ++i) {
                const std::string document = ReadFile(plan[i].document);
                const bool isNew = document == reference[i];
                EXPECT_TRUE(document == earlier[i] || isNew)
                    << plan[i].name << ": TALVXML.xml holds " << document.size() << " bytes";
                renewed += isNew ? 1U : 0U;
                for (const std::string& temporary : TemporaryFilesIn(plan[i].outputFolder)) {
                    EXPECT_TRUE(killed) << plan[i].name << ": " << temporary << " left by a signal";
                    const std::string left = ReadFile(fs::path(plan[i].outputFolder) / temporary);
                    EXPECT_TRUE(left == (isNew ? earlier[i] : reference[i]))
                        << plan[i].name << ": " << temporary << " holds " << left.size()
                        << " bytes beside the " << (isNew ? "new" : "earlier") << " document";
                    keptEarlier += isNew ? 1U : 0U;
                }
            }
            // A wave's first rename keeps its earlier document until the next flush.
            if (killed && moment.phase == BatchKillMoment::kRenaming) {
                EXPECT_GE(keptEarlier, 1U);
            }
            if (moment.phase == BatchKillMoment::kRenaming ||
                moment.phase == BatchKillMoment::kSettled ||
                moment.phase == BatchKillMoment::kRemoving) {
                EXPECT_GE(renewed, 1U);
            }
            // Before a wave's renames are done some document is still the earlier one; once a wave
            // is in place it may have been the whole batch (a loaded machine writes them all
            // before the first flush ends).
            if (moment.phase != BatchKillMoment::kAfterDelay &&
                moment.phase != BatchKillMoment::kSettled &&
                moment.phase != BatchKillMoment::kRemoving) {
                EXPECT_LT(renewed, kComponents);
            }
            // The next batch into the same folders leaves the new documents and nothing else.
            talvxml::cli::BatchSettings again;
            again.workers = 3;
            again.keepRejected = true;
            talvxml::cli::BatchResults results(plan.size());
            EXPECT_EQ(talvxml::cli::ConvertBatch(plan, results, again).converted, plan.size());
            for (std::size_t i = 0; i < kComponents; ++i) {
                EXPECT_EQ(ReadFile(plan[i].document), reference[i]) << plan[i].name;
                EXPECT_TRUE(TemporaryFilesIn(plan[i].outputFolder).empty()) << plan[i].name;
            }
        }
}
#endif

} // namespace
#endif
