// No false success: one table of the faults a run can meet, each with the status the builder's
// convertIntoTALVXML returns, the status of talvxml::ConvertFolder, and the exit code of
// `talvxml convert`. Whatever fails leaves the earlier TALVXML.xml byte for byte and no
// temporary file; whatever succeeds has replaced it. Faults the system cannot be made to cause
// come through the platform's seams (FaultSupport.h), those it can (no file descriptor left, a
// line too long) are real. On Windows the library runs in the test's own process (there is no
// fork), and the rows that need POSIX skip with their reason.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ComponentFolder.h"
#include "Conversion.h"
#include "FaultSupport.h"
#include "MetadataReader.h"
#include "OXEStatus.h"
#include "TALVXMLBuilder.h"
#include "TestSupport.h"
#include "TraceLog.h"

namespace {

namespace fs = std::filesystem;
using namespace talvxml::test;

constexpr const char* kEarlier = "<?xml version=\"1.0\"?>\n<TALVXML>earlier run</TALVXML>\n";
const std::string kUniqueId = "\"UniqueID\";\"vq://K7\"\n";
constexpr long kNotRun = 1; // a status no run returns: the row is not run this way

// How the command line is run for a row, and the exit code it must give.
struct CliRun {
    std::vector<std::string> flags;
    int exitCode;
};

using Build = std::function<void(const TempDir& input)>;
using OnTrace = std::function<void(std::string_view line, const fs::path& input)>;

using Named = std::function<std::string(const std::string& input)>;

struct FaultRow {
    FaultRow(std::string label_, Build build_, long builderStatus_, long folderStatus_,
             std::vector<CliRun> cli_, Named named_ = nullptr, std::function<void()> arm_ = nullptr,
             OnTrace onTrace_ = nullptr, int counterAtStart_ = 0, std::string inputSuffix_ = {})
        : label(std::move(label_)),
          build(std::move(build_)),
          builderStatus(builderStatus_),
          folderStatus(folderStatus_),
          cli(std::move(cli_)),
          named(std::move(named_)),
          arm(std::move(arm_)),
          onTrace(std::move(onTrace_)),
          counterAtStart(counterAtStart_),
          inputSuffix(std::move(inputSuffix_)) {}

    std::string label;
    Build build;
    long builderStatus; // convertIntoTALVXML
    long folderStatus;  // ConvertFolder with its default options
    std::vector<CliRun> cli;
    Named named; // what the reason of a failure names, given the input folder
    // The fault, put in place in the process that converts:
    std::function<void()> arm;       // before the run (a seam)
    OnTrace onTrace;                 // at each trace line
    int counterAtStart;              // the builder's counter (convertIntoTALVXML only)
    std::string inputSuffix;         // appended to the input folder's name as given
    const char* posixOnly = nullptr; // why the row cannot be made on Windows, if it cannot
};

// Marks the row just added as one that only POSIX can make, and says why.
void PosixOnly(std::vector<FaultRow>& rows, const char* why) {
    rows.back().posixOnly = why;
}

void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.label;
}

// An assembly, a part and a metadata file meta.csv with `content`.
Build Component(std::string content) {
    return [content](const TempDir& input) {
        ComponentFolder().Metadata(content, "meta.csv").MakeIn(input.path());
    };
}

// The reason names the metadata file, and the system's reason when `error` is given.
Named NamesMetadata(int error = 0) {
    return [error](const std::string& input) {
        return "metadata file '" + Joined(input, "meta.csv") + "'" +
               (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
    };
}

// Opening meta.csv fails with `error`.
std::function<void()> OpenFails(int error) {
    return [error] {
        talvxml::faults::SetMetadataFaults([error](std::string_view path) {
            talvxml::faults::MetadataFault fault;
            if (path.ends_with(Joined("", "meta.csv"))) fault.openError = error;
            return fault;
        });
    };
}

// Reading meta.csv fails with EIO after `bytes` bytes.
std::function<void()> ReadFails(std::uint64_t bytes) {
    return [bytes] {
        talvxml::faults::SetMetadataFaults([bytes](std::string_view path) {
            talvxml::faults::MetadataFault fault;
            if (path.ends_with(Joined("", "meta.csv"))) {
                fault.readBytes = bytes;
                fault.readError = EIO;
            }
            return fault;
        });
    };
}

// At the trace line of meta.csv, just before it is opened.
OnTrace WhenMetadataFound(std::function<void(const fs::path& file)> act) {
    return [act](std::string_view line, const fs::path& input) {
        if (line == "Metadata found meta.csv ") act(input / "meta.csv");
    };
}

// At the trace line of the output path, when the folder has been listed and its metadata read.
OnTrace WhenListed(std::function<void(const fs::path& input)> act) {
    return [act](std::string_view line, const fs::path& input) {
        if (line.starts_with("outputFile ")) act(input);
    };
}

// A sink that throws at the trace line starting with `prefix`.
OnTrace ThrowAt(std::string prefix) {
    return [prefix](std::string_view line, const fs::path&) {
        if (line.starts_with(prefix)) throw std::runtime_error("the host's sink failed");
    };
}

const std::string kSound = kUniqueId + "\"Name\";\"Pump\"\n";

// The folder changes after it was listed: the builder writes the document of the listing,
// ConvertFolder (and so the command line) writes none, as it would not describe the folder.
FaultRow FolderChanges(std::string label, std::function<void(const fs::path& input)> change) {
    return {std::move(label),
            Component(kSound),
            OXE_OK,
            OXE_E_FOLDER_CHANGED,
            {},
            [](const std::string& input) { return "folder '" + input + "' changed"; },
            nullptr,
            WhenListed(std::move(change))};
}

// A sound component whose metadata file cannot be read for a reason of the run: both fail.
FaultRow RunFails(std::string label, int error, std::function<void()> arm,
                  OnTrace onTrace = nullptr) {
    return {std::move(label),     Component(kSound), OXE_E_READ_METADATA, OXE_E_READ_METADATA, {},
            NamesMetadata(error), std::move(arm),    std::move(onTrace)};
}

// A sound component whose metadata file is changed just before it is read, so that it is passed
// over for a reason of the file: the builder writes the document without it; ConvertFolder sees
// that an entry of the folder changed during the run and writes none.
FaultRow PassedOver(std::string label, std::function<void(const fs::path& file)> change) {
    return {std::move(label),
            Component(kSound),
            OXE_OK,
            OXE_E_FOLDER_CHANGED,
            {},
            nullptr,
            nullptr,
            WhenMetadataFound(std::move(change))};
}

// A component whose trace sink misbehaves: the document is written all the same.
FaultRow SinkMisbehaves(std::string label, OnTrace sink) {
    return {std::move(label), Component(kSound), OXE_OK,         OXE_OK, {},
            nullptr,          nullptr,           std::move(sink)};
}

// A document that an importer rejects: the builder writes it as the format says, ConvertFolder
// and the command line do not, unless asked to.
FaultRow Rejected(std::string label, Build build) {
    return {
        std::move(label),
        std::move(build),
        OXE_OK,
        OXE_E_REJECTED,
        {{{}, 1}, {{"--keep-rejected"}, 0}, {{"--strict"}, 1}, {{"--verify"}, 1}},
        [](const std::string& input) { return "the document of '" + input + "' is not written"; }};
}

// The component with one more, empty file.
Build With(std::string name, std::string metadata = kUniqueId) {
    return [name, metadata](const TempDir& input) {
        Component(metadata)(input);
        input.Write(name);
    };
}

std::vector<FaultRow> Rows() {
    const std::string longLine =
        kUniqueId + "\"Description\";\"" + std::string(talvxml::kMaxMetadataLine, 'd') + "\"\n";
    std::vector<FaultRow> rows;
    // Metadata that cannot be read for a reason of the run: the run fails. Real EMFILE: every
    // descriptor is taken just before the metadata file is opened.
    rows.push_back(RunFails("NoFileDescriptorLeft", EMFILE, nullptr,
                            [](std::string_view line, const fs::path&) {
#ifndef _WIN32
                                if (line != "Metadata found meta.csv ") return;
                                // The run turns the error into its text; a sanitizer checking
                                // that virtual call needs a descriptor of its own the first
                                // time it meets the category, so it meets it here.
                                (void)std::error_code(EMFILE, std::generic_category()).message();
                                (void)std::error_code(EMFILE, std::system_category()).message();
                                const rlimit limit{64, 64};
                                setrlimit(RLIMIT_NOFILE, &limit);
                                while (dup(STDIN_FILENO) >= 0) {
                                }
#else
                                (void)line;
#endif
                            }));
    PosixOnly(rows,
              "RLIMIT_NOFILE; Windows has no small limit of handles to reach "
              "(the Win32 codes' classes are Win32Errors.MetadataOpenFailures)");
    rows.push_back(RunFails("NoFileLeftInTheSystem", ENFILE, OpenFails(ENFILE)));
    const std::vector<FaultRow> more = {
        RunFails("NoKernelMemory", ENOMEM, OpenFails(ENOMEM)),
        RunFails("IOErrorOnOpen", EIO, OpenFails(EIO)),
        RunFails("IOErrorOnTheFirstRead", EIO, ReadFails(0)),
        RunFails("IOErrorPartWay", EIO, ReadFails(kUniqueId.size() + 4)),
        {"LineLongerThan1MiB",
         Component(longLine),
         OXE_E_READ_METADATA,
         OXE_E_READ_METADATA,
         {{{}, 1}, {{"--keep-rejected"}, 1}},
         NamesMetadata()},

        // Metadata that another process appends to faster than it is read: the run reads what
        // it held when it was opened, and ends.
        {"MetadataGrowsWhileItIsRead",
         Component(kSound),
         OXE_OK,
         OXE_OK,
         {},
         nullptr,
         [] {
             talvxml::faults::SetMetadataFaults([](std::string_view path) {
                 talvxml::faults::MetadataFault fault;
                 fault.grows = path.ends_with(Joined("", "meta.csv"));
                 return fault;
             });
         }},

        // Metadata passed over for a reason of the file: the run goes on without it.
        PassedOver("MetadataGoneBeforeItIsRead", [](const fs::path& file) { fs::remove(file); }),
        PassedOver("MetadataALinkLoopBeforeItIsRead",
                   [](const fs::path& file) {
                       fs::remove(file);
                       fs::create_symlink(file.filename(), file);
                   }),
        PassedOver("MetadataAFolderBeforeItIsRead",
                   [](const fs::path& file) {
                       fs::remove(file);
                       fs::create_directory(file);
                   }),

        // The folder changes while it is converted.
        FolderChanges("EntryAddedDuringTheRun",
                      [](const fs::path& input) { std::ofstream(input / "late.shape3d").put(0); }),
        FolderChanges("EntryRemovedDuringTheRun",
                      [](const fs::path& input) { fs::remove(input / "shaft.shape3d"); }),
        FolderChanges("EntryRenamedDuringTheRun",
                      [](const fs::path& input) {
                          fs::rename(input / "shaft.shape3d", input / "axle.shape3d");
                      }),

        // The digest, the folder strings, the counter.
        {"DigestFails",
         Component(kSound),
         OXE_E_DIGEST,
         OXE_E_DIGEST,
         {},
         [](const std::string&) { return std::string("SHA-256 digest could not be computed"); },
         [] { talvxml::faults::SetDigestFails(true); }},
        {"NulInTheInputFolder",
         Component(kSound),
         OXE_E_INVALID_ARGUMENT,
         OXE_E_INVALID_ARGUMENT,
         {},
         [](const std::string& input) { return "folder name '" + input + "\\0x' holds a NUL"; },
         nullptr,
         nullptr,
         0,
         std::string("\0x", 2)},
        {"CounterWouldWrap",
         Component(kSound),
         OXE_E_COUNTER_OVERFLOW,
         kNotRun,
         {},
         [](const std::string& input) { return "numbering the 2 structure files of '" + input; },
         nullptr,
         nullptr,
         INT_MAX - 3},
        {"CounterReachesItsLargestValue",
         Component(kSound),
         OXE_OK,
         kNotRun,
         {},
         nullptr,
         nullptr,
         nullptr,
         INT_MAX - 4},

        // Documents an importer rejects.
        Rejected("NameWithoutExtension", With(".DS_Store")),
        Rejected("NoStructureFile",
                 [](const TempDir& input) {
                     input.Write("notes.txt");
                     input.Write("meta.csv", kUniqueId);
                 }),
        Rejected("UniqueIdXmlCannotCarry", Component("\"UniqueID\";\"vq://K\x01\"\n")),
        Rejected("NameXmlCannotCarry", With("\xEF\xBF\xBF.shape3d")),
        // Read as Windows-1252, the name would be another file's ("\xC3\xA9t\xC3\xA9.shape3d").
        Rejected("NameNotUtf8", With("\xE9t\xE9.shape3d")),
        // A UniqueID that holds "Vostr_" itself is carried as it is: the checker reads the
        // document's identifiers back every way ("Vostr_K7" as "vq://K7" or as it stands).
        {"UniqueIdHoldingTheExternalPrefix",
         Component("\"UniqueID\";\"Vostr_K7\"\n"),
         OXE_OK,
         OXE_OK,
         {{{}, 0}, {{"--strict"}, 0}, {{"--verify"}, 0}}},
        // A warning: written, unless warnings count as causes.
        {"NoUniqueId",
         Component("\"Name\";\"Pump\"\n"),
         OXE_OK,
         OXE_OK,
         {{{}, 0}, {{"--strict"}, 1}, {{"--keep-rejected"}, 0}, {{"--verify"}, 0}}},

        // Standard error closed in a host that writes its trace there: the descriptor the next
        // file gets is no standard stream's, so nothing meant for one lands in the document.
        {"StandardErrorClosed",
         With(".DS_Store"),
         OXE_OK,
         OXE_E_REJECTED,
         {},
         nullptr,
         [] {
#ifndef _WIN32
             close(STDERR_FILENO);
#endif
         },
         [](std::string_view line, const fs::path&) {
#ifndef _WIN32
             (void)!write(STDERR_FILENO, line.data(), line.size());
#else
             (void)line;
#endif
         }},

        // The trace sink misbehaves: the status still says what is on disk.
        SinkMisbehaves("SinkThrowsAtTheFirstLine", ThrowAt("File found ")),
        SinkMisbehaves("SinkThrowsAfterTheDocumentIsInPlace",
                       ThrowAt("Finished building TALVXML ")),
        SinkMisbehaves("SinkReplacesItself",
                       [](std::string_view line, const fs::path&) {
                           if (!line.starts_with("File found ")) return;
                           TraceLog::SetSink([](std::string_view) { TraceLog::SetSink(nullptr); });
                       }),
    };
    for (const FaultRow& row : more) {
        rows.push_back(row);
        if (row.label == "MetadataALinkLoopBeforeItIsRead") {
            PosixOnly(rows,
                      "a link on NTFS needs a right that tests do not have (Wine makes "
                      "none); the Win32 code of a link loop is in "
                      "Win32Errors.MetadataOpenFailures");
        }
        if (row.label == "NameNotUtf8") {
            PosixOnly(rows, "Windows names are UTF-16: a name's bytes are always UTF-8 here");
        }
        if (row.label == "StandardErrorClosed") {
            PosixOnly(rows,
                      "a document written to a POSIX descriptor could get a standard stream's "
                      "number; the Windows document is a file HANDLE, never a C run-time "
                      "descriptor (and the library runs in the test's own process, whose "
                      "stderr it would close)");
        }
    }
    return rows;
}

// One run of the library: its status, then its reason, in `out`. On POSIX in a child process
// (a limit, a seam or a stuck sink stays there); on Windows, which has no fork, in this process,
// with the seams and the sink taken back afterwards.
ChildResult RunLibrary(const FaultRow& row, const std::string& input, const fs::path& output,
                       bool builder) {
    const auto run = [&]() -> ChildResult {
        ChildResult result;
        if (row.arm) row.arm();
        TraceLog::SetSink([&](std::string_view line) {
            if (row.onTrace) row.onTrace(line, PathFromUtf8(input.substr(0, input.find('\0'))));
        });
        long status = 0;
        try {
            if (builder) {
                TALVXMLBuilder b;
                TALVXMLBuilderTestAccess::idCounter(b) = row.counterAtStart;
                OXEUnicodeString in(input.data(), input.size());
                OXEUnicodeString out(Utf8(output));
                int unused1 = 0, unused2 = 0;
                status = b.convertIntoTALVXML(in, out, unused1, unused2);
            } else {
                status = talvxml::ConvertFolder(input, Utf8(output)).status;
            }
            result.exitCode = 0;
            result.out = std::to_string(status) + "\n" + OXEGetLastErrorText();
        } catch (const std::exception& e) {
            result.exitCode = 4;
            result.err = std::string("an exception left the library: ") + e.what() + "\n";
        }
        TraceLog::SetSink(nullptr);
        return result;
    };
#ifdef _WIN32
    const ChildResult result = run();
    talvxml::faults::SetMetadataFaults(nullptr);
    talvxml::faults::SetDigestFails(false);
    return result;
#else
    return RunInChild([&]() -> int {
        alarm(20); // a deadlock ends the child, not the test
        {
            // A first member call on a builder while descriptors are free: the sanitizers'
            // check of its type needs one, and would report a bad object when none is left.
            TALVXMLBuilder first;
            OXEUnicodeString none;
            int unused1 = 0, unused2 = 0;
            first.convertIntoTALVXML(none, none, unused1, unused2);
        }
        const ChildResult result = run();
        std::fputs(result.out.c_str(), stdout);
        std::fputs(result.err.c_str(), stderr);
        return result.exitCode;
    });
#endif
}

// What a run must have left: the earlier document untouched after a failure, a new one after
// a success; never a temporary file.
void ExpectOutput(const fs::path& output, bool succeeded) {
    const std::string document = ReadFile(output / "TALVXML.xml");
    if (succeeded) {
        EXPECT_NE(document, kEarlier);
        EXPECT_TRUE(XmlDocument(document).ok());
    } else {
        EXPECT_EQ(document, kEarlier) << "the earlier document is not byte for byte intact";
    }
    EXPECT_EQ(EntriesOf(output), std::vector<std::string>{"TALVXML.xml"});
}

class RunFault : public ::testing::TestWithParam<FaultRow> {};

TEST_P(RunFault, TheStatusSaysWhatIsOnDisk) {
    const FaultRow& row = GetParam();
#ifdef _WIN32
    if (row.posixOnly != nullptr) GTEST_SKIP() << "POSIX only: " << row.posixOnly;
#endif
    for (const bool builder : {true, false}) {
        const long expected = builder ? row.builderStatus : row.folderStatus;
        if (expected == kNotRun) continue;
        SCOPED_TRACE(builder ? "convertIntoTALVXML" : "ConvertFolder");
        TempDir input, output;
        row.build(input);
        output.Write("TALVXML.xml", kEarlier);
        const ChildResult run =
            RunLibrary(row, input.str() + row.inputSuffix, output.path(), builder);
        ASSERT_EQ(run.signal, 0) << "the run did not end by itself";
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::size_t lineEnd = run.out.find('\n');
        ASSERT_NE(lineEnd, std::string::npos) << run.out;
        EXPECT_EQ(std::stol(run.out.substr(0, lineEnd)), expected);
        const std::string reason = run.out.substr(lineEnd + 1);
        if (expected < 0 && row.named) {
            EXPECT_NE(reason.find(row.named(input.str())), std::string::npos) << reason;
        }
        ExpectOutput(output.path(), expected >= 0);
    }
#ifdef TALVXML_CLI_PATH
    for (const CliRun& cli : row.cli) {
        std::string flags;
        for (const std::string& flag : cli.flags) flags += flag + " ";
        SCOPED_TRACE("talvxml convert " + flags);
        TempDir input, output;
        row.build(input);
        output.Write("TALVXML.xml", kEarlier);
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), cli.flags.begin(), cli.flags.end());
        args.push_back(input.str());
        args.push_back(output.str());
        const ChildResult run = RunCli(args);
        EXPECT_EQ(run.exitCode, cli.exitCode) << run.err;
        if (cli.exitCode != 0) {
            EXPECT_TRUE(run.out.empty()) << run.out;
            if (row.named) {
                EXPECT_NE(run.err.find(row.named(input.str())), std::string::npos) << run.err;
            }
        } else {
            EXPECT_EQ(run.out, Joined(output.str(), "TALVXML.xml") + "\n");
        }
        ExpectOutput(output.path(), cli.exitCode == 0);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Faults, RunFault, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<FaultRow>& row) {
                             return row.param.label;
                         });

} // namespace
