// The batch as a hostile user tries it from outside: every path it writes aimed at what it must
// not write (a document, a part file, an input folder, the list) by a link of any kind, another
// spelling or another name, FIFOs at every path it opens, lists without end, and signals while it
// waits. Each row runs the command line on a catalog whose documents an earlier batch wrote, and
// gives the exit code, what stderr says and what must be left byte for byte as it was: for a
// refusal (exit 2) or a stop before the start (128 + N), the whole work folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ComponentFolder.h"
#include "FaultSupport.h"
#include "ListFile.h"
#include "TestSupport.h"

#ifdef TALVXML_CLI_PATH

namespace {

namespace fs = std::filesystem;
using namespace talvxml::test;

// A catalog of three components in `cat`, each with its metadata, converted into `out` by an
// earlier batch; `valve` now fails (a name without extension), so its earlier document must stay.
struct Work {
    TempDir dir;
    fs::path at(const std::string& relative) const { return dir.path() / relative; }

    Work() {
        for (const char* name : {"gearbox", "pump", "valve"}) {
            ComponentFolder()
                .Assembly(std::string(name) + ".product")
                .Parts({"shaft.shape3d"}, "a part's bytes")
                .Metadata(MetadataText({{"UniqueID", std::string("vq://") + name}}),
                          std::string(name) + ".csv")
                .MakeIn(dir.path() / "cat" / name);
        }
        dir.Write("list.txt", "cat/pump\ncat/valve\n");
        const ChildResult earlier =
            RunCli({"convert", "--batch", Utf8(at("cat")), Utf8(at("out")), "-q"});
        EXPECT_EQ(earlier.exitCode, 0) << earlier.err;
        dir.Write("cat/valve/Makefile", "no extension: the valve fails now");
    }
};

// Sends `signal` to `pid` once its handlers are in place (it catches SIGINT): wherever it is then
// (reading a list, waiting for a FIFO's reader, or before), the outcome is the same.
void SignalOnceCaught(pid_t pid, int signal) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Catches(pid, SIGINT) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, signal);
}

void Link(const std::string& target, const fs::path& link) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    ASSERT_FALSE(error) << link;
}

void Fifo(const fs::path& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

struct Fault {
    const char* name;
    std::function<void(Work&)> setup;
    // The command line after "convert"; run in the work folder, so that relative paths are
    // relative to it.
    std::vector<std::string> args;
    int exitCode;
    const char* says; // on stderr
    // The folders and files (relative to the work folder) left byte for byte as they were; ""
    // for all of it.
    std::vector<std::string> untouched;
    int signal = 0;          // sent once its handlers are in place
    bool hupIgnored = false; // started as nohup starts it
    bool asNobody = false;   // run without root's rights, so that permissions apply
};

// The rows. A FIFO nobody opens, a list that never ends and a signal: none may hang the batch.
std::vector<Fault> Faults() {
    const auto none = [](Work&) {};
    const std::vector<std::string> all = {""};
    return {
        // A report or failed list aimed by a link at what the batch must not write: refused
        // with one line, the link and its target as they were.
        {"ReportLinkedToAFailingComponentsDocument",
         [](Work& w) { Link("out/valve/TALVXML.xml", w.at("report.jsonl")); },
         {"--batch", "cat", "out", "--report", "report.jsonl"},
         2,
         "--report 'report.jsonl' is a symbolic link (to 'out/valve/TALVXML.xml')",
         all},
        {"ReportLinkedToAPartFile",
         [](Work& w) { Link("cat/pump/shaft.shape3d", w.at("report.jsonl")); },
         {"--batch", "cat", "out", "--report", "report.jsonl"},
         2,
         "is a symbolic link",
         all},
        {"FailedListLinkedToAPartFile",
         [](Work& w) { Link(Utf8(w.at("cat/pump/shaft.shape3d")), w.at("failed.txt")); },
         {"--batch", "cat", "out", "--failed", "failed.txt"},
         2,
         "is a symbolic link",
         all},
        {"ReportLinkedToNothingYet",
         [](Work& w) { Link("cat/pump/new.csv", w.at("r.jsonl")); },
         {"--batch", "cat", "out", "--report", "r.jsonl"},
         2,
         "is a symbolic link",
         all},
        {"ReportLinkedToAFolder",
         [](Work& w) { Link("cat/pump", w.at("r.jsonl")); },
         {"--batch", "cat", "out", "--report", "r.jsonl"},
         2,
         "is a symbolic link",
         all},
        // Another name of the same file.
        {"ReportAHardLinkOfAPartFile",
         [](Work& w) { fs::create_hard_link(w.at("cat/pump/shaft.shape3d"), w.at("r.jsonl")); },
         {"--batch", "cat", "out", "--report", "r.jsonl"},
         2,
         "--report 'r.jsonl' has 2 names (hard links)",
         all},
        {"ReportAHardLinkOfADocument",
         [](Work& w) { fs::create_hard_link(w.at("out/valve/TALVXML.xml"), w.at("r.jsonl")); },
         {"--batch", "cat", "out", "--report", "r.jsonl"},
         2,
         "is the document of component 'valve'",
         all},
        // Another spelling: "..", "." and a folder reached through a link.
        {"ReportADocumentSpelledWithDotDot",
         none,
         {"--batch", "cat", "out", "--report", "out/gearbox/../valve/./TALVXML.xml"},
         2,
         "is the document of component 'valve'",
         all},
        {"ReportInAnInputFolderThroughAFolderLink",
         [](Work& w) { Link("cat", w.at("shelf")); },
         {"--batch", "cat", "out", "--report", "shelf/pump/report.csv"},
         2,
         "lies in the input folder of component 'pump'",
         all},
        {"ReportTheListFileSpelledOtherwise",
         none,
         {"--batch", "--list", "list.txt", "out", "--report", "./cat/../list.txt"},
         2,
         "is the list file",
         all},
        {"ReportAndFailedOneNewFileSpelledTwoWays",
         none,
         {"--batch", "cat", "out", "--report", "r.jsonl", "--failed", "cat/../r.jsonl"},
         2,
         "--report and --failed name the same file",
         all},
        {"ReportTheOutputFolderOfAComponentInANewOutroot",
         none,
         {"--batch", "cat", "new", "--report", "new/pump"},
         2,
         "is the output folder of component 'pump'",
         all},
        // OUTROOT where the batch would write into what it reads (as cp refuses a folder copied
        // into itself): nothing made, no lock or folder planted in an input folder.
        {"OutrootAListedComponentsInputFolder",
         none,
         {"--batch", "--list", "list.txt", "cat/valve"},
         2,
         "OUTROOT 'cat/valve' is the input folder of component 'valve'",
         all},
        {"OutrootAComponentOfRoot",
         none,
         {"--batch", "cat", "cat/pump"},
         2,
         "OUTROOT 'cat/pump' is the input folder of component 'pump'",
         all},
        {"OutrootInsideRoot",
         none,
         {"--batch", "cat", "cat/out"},
         2,
         "OUTROOT 'cat/out' lies inside ROOT 'cat'",
         all},
        {"OutrootInsideRootSpelledWithDotDot",
         none,
         {"--batch", "cat", "out/../cat/pump/../x"},
         2,
         "lies inside ROOT 'cat'",
         all},
        {"OutrootInsideAnInputFolderThroughALink",
         [](Work& w) { Link("cat/valve", w.at("v")); },
         {"--batch", "--list", "list.txt", "v/deeper/out"},
         2,
         "lies inside the input folder of component 'valve'",
         all},
        {"OutrootALink",
         [](Work& w) { Link("out", w.at("outlink")); },
         {"--batch", "cat", "outlink"},
         2,
         "OUTROOT 'outlink' is a symbolic link (to 'out')",
         all},
        {"OutrootAFile",
         none,
         {"--batch", "cat", "list.txt"},
         2,
         "cannot create output folder 'list.txt'",
         all},
        {"AnOutputFolderLinkedToAnInputFolder",
         [](Work& w) {
             fs::remove_all(w.at("out/gearbox"));
             Link("../cat/pump", w.at("out/gearbox"));
         },
         {"--batch", "cat", "out"},
         2,
         "the output folder 'out/gearbox' of component 'gearbox' ('cat/gearbox') is a symbolic "
         "link",
         all},
        // A refusal empties no file and makes no folder.
        {"AnExistingReportIsNotEmptiedByARefusal",
         [](Work& w) { w.dir.Write("report.jsonl", "the last run's rows\n"); },
         {"--batch", "cat", "cat/new-out", "--report", "report.jsonl", "--failed", "f.txt"},
         2,
         "lies inside ROOT",
         all},
        {"AReportThatCannotBeCreated",
         none,
         {"--batch", "cat", "new-out", "--report", "no-such-folder/r.jsonl"},
         2,
         "cannot create 'no-such-folder/r.jsonl'",
         all},
        {"AFailedListThatIsAFolder",
         none,
         {"--batch", "cat", "new-out", "--report", "r.jsonl", "--failed", "cat/"},
         2,
         "cannot create 'cat/'",
         all},
        // Refused once OUTROOT is made (a record file its folder's permissions forbid): what was
        // made, OUTROOT with its parents and the report, is taken back.
        {"AFailedListThatCannotBeCreatedTakesBackWhatWasMade",
         [](Work& w) {
             OpenToEveryone(w.dir.path());
             const fs::path locked = w.dir.Mkdir("locked");
             fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
         },
         {"--batch", "cat", "a/b/new-out", "--report", "r.jsonl", "--failed", "locked/f.txt"},
         2,
         "cannot create 'locked/f.txt': Permission denied",
         all,
         0,
         false,
         true},
        // Lists without end, and lists of more folders than a list may name.
        {"AListOfZerosAsLines",
         none,
         {"--batch", "--list", "/dev/zero", "new-out"},
         2,
         "line 1 makes the list larger than 64 MiB",
         all},
        {"AListOfZerosAsEntries",
         none,
         {"--batch", "--list", "/dev/zero", "-0", "new-out"},
         2,
         "makes the list larger than 64 MiB",
         all},
        {"AListOfMoreFoldersThanAList",
         [](Work& w) {
             std::ofstream list(w.at("long.txt"));
             list << "cat/pump\n# the rest\n";
             for (std::size_t i = 0; i < talvxml::kMostListEntries; ++i) list << "x\n";
         },
         {"--batch", "--list", "long.txt", "new-out"},
         2,
         "line 1048578 is one folder more than a list may name (1048576)",
         all},
        // FIFOs at every path the batch opens, with nobody at the other end: one signal ends the
        // batch before anything is written.
        {"AReportFifoWithoutAReader",
         [](Work& w) { Fifo(w.at("report.fifo")); },
         {"--batch", "cat", "new-out", "--report", "report.fifo"},
         130,
         "stopped by SIGINT before any component started: nothing was written",
         all,
         SIGINT},
        {"AFailedListFifoWithoutAReader",
         [](Work& w) { Fifo(w.at("failed.fifo")); },
         {"--batch", "cat", "new-out", "--report", "r.jsonl", "--failed", "failed.fifo"},
         143,
         "stopped by SIGTERM before any component started",
         all,
         SIGTERM},
        {"AListFifoWithoutAWriter",
         [](Work& w) { Fifo(w.at("list.fifo")); },
         {"--batch", "--list", "list.fifo", "new-out", "--report", "r.jsonl"},
         129,
         "stopped by SIGHUP before any component started",
         all,
         SIGHUP},
        {"AFifoListedAsAComponentFolder",
         [](Work& w) {
             Fifo(w.at("parts.fifo"));
             w.dir.Write("fifo-list.txt", "parts.fifo\ncat/pump\n");
         },
         {"--batch", "--list", "fifo-list.txt", "new-out", "-q"},
         1,
         "failed parts.fifo ('parts.fifo'): cannot list folder",
         {"parts.fifo", "cat"}},
        // Started as nohup starts it, a hang-up goes unheard: the batch ends by itself.
        {"AHangUpIgnoredAtTheStartStaysIgnored",
         none,
         {"--batch", "cat", "new-out", "-q"},
         1,
         "failed valve",
         {"cat", "out"},
         SIGHUP,
         true},
    };
}

class CatalogFault : public ::testing::TestWithParam<Fault> {};

TEST_P(CatalogFault, RefusedOrStoppedWithNothingTouched) {
    const Fault& fault = GetParam();
    Work work;
    ASSERT_NO_FATAL_FAILURE(fault.setup(work));
    std::vector<Snapshot> before;
    for (const std::string& path : fault.untouched) before.push_back(TakeSnapshot(work.at(path)));
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), fault.args.begin(), fault.args.end());
    const ChildResult run = RunCli(
        args,
        [&] {
            if (chdir(work.dir.path().c_str()) != 0) _exit(126);
            if (fault.hupIgnored) (void)signal(SIGHUP, SIG_IGN);
            if (fault.asNobody && !BecomeNobody()) _exit(125);
        },
        [&](pid_t pid) {
            if (fault.signal != 0) SignalOnceCaught(pid, fault.signal);
        });
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, fault.exitCode) << run.err;
    EXPECT_NE(run.err.find(fault.says), std::string::npos) << run.err;
    for (std::size_t i = 0; i < fault.untouched.size(); ++i) {
        const Snapshot after = TakeSnapshot(work.at(fault.untouched[i]));
        EXPECT_TRUE(after == before[i])
            << "'" << fault.untouched[i] << "' before: " << Keys(before[i])
            << "\nafter: " << Keys(after);
    }
}

// A row shows as its name (the test's name, and what ctest lists), never as its bytes.
void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, CatalogFault, ::testing::ValuesIn(Faults()),
                         [](const ::testing::TestParamInfo<Fault>& row) {
                             return std::string(row.param.name);
                         });

} // namespace

#endif
