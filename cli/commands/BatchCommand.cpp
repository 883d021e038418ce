// `talvxml convert --batch`: options, the engine's run with progress, report, interruption and
// summary on stderr, and the exit code.
#include "commands/BatchCommand.h"

#include <talvxml/TraceLog.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <system_error>

#include "batch/BatchEngine.h"
#include "batch/BatchReport.h"
#include "batch/CatalogListing.h"
#include "batch/GuardedBatch.h"
#include "batch/ProgressDisplay.h"
#include "batch/UniqueIds.h"
#include "batch/UpToDate.h"
#include "batch/UpdateRule.h"
#include "batch/WrittenPaths.h"
#include "commands/Commands.h"
#include "commands/OptionChecks.h"
#include "commands/StandardOutput.h"
#include "output/Messages.h"
#include "output/PrintableText.h"
#include "system/DescriptorLimit.h"
#include "system/ScratchFolder.h"
#include "system/Signals.h"
#include "system/WorkerPool.h"

namespace talvxml::cli {

namespace {

// The most workers a batch takes by default: on a catalog of small components more stopped
// helping on the machine measured in docs/performance.md.
constexpr unsigned kMostDefaultWorkers = 4;

// The component that the current worker converts, for the trace lines of --verbose.
thread_local const std::string* currentComponent = nullptr;

int UsageError(const std::string& text) {
    Say(UsageMessage("convert", text));
    return kExitUsage;
}

// --dry-run: one row a component on stdout, "convert" or "skip" (with --update, as the run
// decides it: UpdateRule.h), its folder and its document, separated by tabs. A row is a line, its
// names printable (a tab or a line feed in a name is "\x09", "\x0a"); with -0 it ends with NUL
// instead and the names are as they are, for a script that takes them.
int DryRun(const std::vector<PlannedComponent>& plan, const BatchOptions& options,
           const SignalGuard& guard) {
    // With --strict a component sharing its UniqueID with another is never skipped: every
    // component's metadata is read to know them, as the run's first pass does.
    std::vector<UpdateScan> scans(plan.size());
    std::vector<char> twin(plan.size(), 0);
    if (options.update && options.strict) {
        UniqueIds ids;
        for (std::size_t i = 0; i < plan.size() && !guard.stopRequested().load(); ++i) {
            scans[i] = ScanForUpdate(plan[i], options.strict, options.keepRejected);
            if (!scans[i].scanned) continue;
            const std::size_t other = ids.Note(i, scans[i].uniqueId, kNoComponent);
            if (other != kNoComponent) twin[i] = twin[other] = 1;
        }
    }
    std::size_t skipped = 0;
    std::string out;
    const auto name = [&options](const std::string& text) {
        return options.nul ? text : Printable(text);
    };
    for (std::size_t i = 0; i < plan.size() && !guard.stopRequested().load(); ++i) {
        const PlannedComponent& component = plan[i];
        bool skip = false;
        if (options.update && DocumentIsUpToDate(component.input, component.document)) {
            if (!options.strict) {
                scans[i] = ScanForUpdate(component, options.strict, options.keepRejected);
            }
            skip = SkippedByUpdate(true, scans[i], options.strict, twin[i] != 0);
        }
        if (skip) ++skipped;
        out += (skip ? "skip\t" : "convert\t") + name(component.input) + '\t' +
               name(component.document) + (options.nul ? '\0' : '\n');
    }
    if (guard.stopRequested().load()) return ExitCodeOfSignal(guard.firstSignal());
    std::cout << out;
    // A plan that did not reach its reader (a full disk) is no plan.
    if (FlushStandardOutput(kExitOk) != kExitOk) return kExitFailure;
    if (!options.quiet) {
        Say(Message("dry run: " + std::to_string(plan.size()) +
                    (plan.size() == 1 ? " component, " : " components, ") +
                    std::to_string(plan.size() - skipped) + " to convert, " +
                    std::to_string(skipped) + " up to date; nothing was written"));
    }
    return kExitOk;
}

ProgressMode ModeOf(const BatchOptions& options) {
    if (options.progress == "bar") return ProgressMode::kBar;
    if (options.progress == "plain") return ProgressMode::kPlain;
    if (options.progress == "none") return ProgressMode::kNone;
    if (options.progress.empty() && options.quiet) return ProgressMode::kNone;
    return ProgressMode::kAuto;
}

// The summary of a batch, with a line for each failure.
std::string SummaryText(const BatchSummary& summary, const std::vector<PlannedComponent>& plan,
                        const BatchResults& results, const std::string& outRoot, int signal) {
    std::string text;
    if (signal != 0) text += "stopped by " + SignalName(signal) + ": ";
    char timing[64];
    std::snprintf(timing, sizeof timing, " in %.1f s", summary.seconds);
    text += "converted " + std::to_string(summary.converted) + " of " +
            std::to_string(summary.total) + " components into '" + outRoot + "'" + timing;
    if (summary.skipped > 0)
        text += ", " + std::to_string(summary.skipped) + " skipped (up to date)";
    if (summary.notStarted > 0) text += ", " + std::to_string(summary.notStarted) + " not started";
    if (summary.failed == 0) return Message(text);
    text = Message(text + ", " + std::to_string(summary.failed) + " failed:");
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (results[i].status.load() != ComponentStatus::kFailed) continue;
        text += "\n  failed " +
                Printable(plan[i].name + " ('" + plan[i].input + "'): " + results[i].reason);
    }
    return text;
}

// "talvxml: warning: pump: <text>", the names in it printable.
std::string WarningLine(const PlannedComponent& component, const std::string& text) {
    return WarningMessage(component.name + ": " + text);
}

// What the threads that could be started say, when not all could: "" when they could.
std::string ThreadNote(const BatchSummary& summary, unsigned asked) {
    std::string note;
    if (summary.workers < asked && !summary.threadProblem.empty()) {
        note = "only " + std::to_string(summary.workers) + " of " + std::to_string(asked) +
               " worker threads could be started (" + summary.threadProblem + ")";
    }
    if (summary.committedInline) {
        note += std::string(note.empty() ? "" : "; ") +
                "no commit thread could be started: the workers committed the documents";
    }
    return note;
}

} // namespace

std::vector<CLI::Option*> AddBatchOptions(CLI::App& convert, BatchOptions& options) {
    // An empty FILE names no file (an unset variable in a script): refused as an empty --list is.
    const CLI::Validator namesAFile(
        [](const std::string& value) {
            return value.empty() ? std::string("FILE is empty, which names no file")
                                 : std::string();
        },
        "");
    std::vector<CLI::Option*> added;
    added.push_back(convert
                        .add_option("--list", options.listFile,
                                    "Take the component folders from FILE ('-': standard input), "
                                    "one a line; empty lines and lines that begin with # are "
                                    "skipped. Each goes to OUTROOT/<its folder's name>; two "
                                    "folders of one name are refused")
                        ->type_name("FILE"));
    added.push_back(convert.add_flag(
        "-0,--null", options.nul,
        "The --list and --failed lists are NUL-separated, each name exactly as it is, for names "
        "that hold a newline (find -print0 writes such a list)"));
    added.push_back(convert
                        .add_option("-j,--jobs", options.workers,
                                    "Convert N components at once, 1 to 4096 (default: the "
                                    "processors this process may run on, at most " +
                                        std::to_string(kMostDefaultWorkers) + ")")
                        ->type_name("N")
                        ->check(WholeNumber(1, 4096)));
    added.push_back(convert
                        .add_option("--report", options.reportFile,
                                    "Write FILE, JSON Lines: one object a component in the "
                                    "batch's order (component, input, output, status, reason, "
                                    "warnings, seconds), complete whenever the run ends")
                        ->type_name("FILE")
                        ->check(namesAFile));
    added.push_back(convert
                        .add_option("--failed", options.failedFile,
                                    "Write the folders of the components that failed or did not "
                                    "start to FILE, a list for --list")
                        ->type_name("FILE")
                        ->check(namesAFile));
    added.push_back(convert.add_flag("--update", options.update,
                                     "Skip a component whose TALVXML.xml in OUTROOT is newer than "
                                     "its folder and every file in it"));
    added.push_back(convert.add_flag("--dry-run", options.dryRun,
                                     "Print each component, its document and whether it would be "
                                     "converted or skipped; create and write nothing"));
    added.push_back(convert.add_flag("-q,--quiet", options.quiet,
                                     "Print nothing on stderr but warnings, failures and a stop"));
    added.push_back(convert
                        .add_option("--progress", options.progress,
                                    "auto (a bar on a terminal, else a line every few seconds; "
                                    "the default), bar, plain or none (the default with -q)")
                        ->type_name("WHEN")
                        ->check(OneOf({"auto", "bar", "plain", "none"})));
    for (CLI::Option* option : added) option->group(kBatchOptions);
    return added;
}

unsigned DefaultWorkers() {
    return std::min(UsableProcessors(), kMostDefaultWorkers);
}

namespace {

// The slots of the batch's SignalGuard: OUTROOT and the record files as they are made, the
// batch's workers and waiting documents, the checker's scratch folder.
std::size_t GuardSlots(unsigned workers) {
    return WrittenPaths::kSlots + GuardedBatchSlots(workers) + ScratchFolder::kSlots;
}

// "" or why the options cannot go together.
std::string RefusedOptions(const BatchOptions& options) {
    if (options.quiet && options.verbose) return "-q and -v exclude each other";
    if (options.dryRun && (!options.reportFile.empty() || !options.failedFile.empty())) {
        return "--dry-run writes nothing: leave out --report and --failed";
    }
    return "";
}

// The exit code of a batch that a signal stopped before any component started: nothing was
// written (what was made for it is taken back by then).
int StoppedBeforeTheStart(const SignalGuard& guard) {
    Say(Message("stopped by " + SignalName(guard.firstSignal()) +
                " before any component started: nothing was written"));
    return ExitCodeOfSignal(guard.firstSignal());
}

// Step 1: the components, from ROOT or the list, planned under OUTROOT. The exit code when the
// batch ends here (the list refused or unreadable, a stop while it was read).
std::optional<int> ReadCatalog(const BatchOptions& options, const SignalGuard& guard,
                               std::vector<PlannedComponent>& plan) {
    const ListFormat format = options.nul ? ListFormat::kNul : ListFormat::kLines;
    std::vector<BatchComponent> components;
    const std::string error =
        options.listFile.empty()
            ? ListComponents(options.root, components)
            : ReadComponentList(options.listFile, format, components, &guard.stopRequested());
    if (guard.stopRequested().load()) return StoppedBeforeTheStart(guard);
    if (!error.empty()) {
        // Nothing ran: ROOT or the list to mend.
        Say(Message(error));
        return kExitUsage;
    }
    plan = PlanBatch(components, options.outRoot);
    if (options.failedFile.empty()) return std::nullopt;
    for (const PlannedComponent& component : plan) {
        const std::string why = CannotBeListed(component.input, format);
        if (why.empty()) continue;
        return UsageError("--failed writes one folder a line, and the folder '" + component.input +
                          "' cannot be one: " + why + "; add -0 for NUL-separated lists");
    }
    return std::nullopt;
}

// Step 3: OUTROOT made and the record files opened (WrittenPaths::Make). The exit code when the
// batch ends here, with everything taken back.
std::optional<int> MakePaths(WrittenPaths& paths, SignalGuard& guard) {
    const std::string problem = paths.Make(guard);
    if (paths.stopped()) return StoppedBeforeTheStart(guard);
    if (!problem.empty()) {
        // Nothing ran: a command line to mend, as a scheduler must tell from a failed component.
        Say(Message(problem));
        return kExitUsage;
    }
    return std::nullopt;
}

// What the engine is told of the batch: its options, and the callbacks that show its progress and
// write the report's rows as they end.
BatchSettings SettingsOf(const BatchOptions& options, const std::vector<PlannedComponent>& plan,
                         unsigned workers, const OpenFolder& outRoot, StderrLines& lines) {
    BatchSettings settings;
    settings.workers = workers;
    settings.outRoot = &outRoot;
    settings.update = options.update;
    settings.keepRejected = options.keepRejected;
    settings.strict = options.strict;
    settings.verify = options.verify;
    settings.onWarning = [&plan, &lines](std::size_t index, const std::string& text) {
        lines.Line(WarningLine(plan[index], text));
    };
    settings.onSameUniqueId = [&plan, &lines](std::size_t index, std::size_t other) {
        StringSink text;
        PutSameUniqueIdWarning(text, plan[other]);
        lines.Line(WarningLine(plan[index], text.text));
    };
    settings.componentStarted = [&plan](unsigned, std::size_t index) {
        currentComponent = &plan[index].name;
    };
    settings.componentEnded = [](unsigned, std::size_t) { currentComponent = nullptr; };
    return settings;
}

// The workers and the waiting documents that fit the files the process may open (ulimit -n),
// with the `opening` more descriptors the batch opens before it starts; said when fewer workers
// than asked.
DescriptorFit FittedToDescriptors(const BatchOptions& options, unsigned workers,
                                  std::size_t components, unsigned opening, StderrLines* lines) {
    DescriptorFit fit = FitWorkersToDescriptors(
        static_cast<unsigned>(std::min<std::size_t>(workers, std::max<std::size_t>(components, 1))),
        options.verify, kMostPendingDocuments, opening);
    if (lines == nullptr || fit.workers == 0) return fit;
    if (fit.mostOpen != 0 && !options.quiet) {
        lines->Line(Message(
            "only " + std::to_string(fit.workers) + (fit.workers == 1 ? " worker" : " workers") +
            ": the process may open " + std::to_string(fit.mostOpen) + " files (ulimit -n)"));
    }
    return fit;
}

// Before anything is written: the batch refused (exit 2) when not even one worker fits the
// files the process may open, with the limit that would do.
std::optional<int> RefusedForDescriptors(const BatchOptions& options, unsigned workers,
                                         std::size_t components, const WrittenPaths& paths) {
    const auto opening = static_cast<unsigned>(
        std::min<std::size_t>(paths.DescriptorsMakeOpens(), WrittenPaths::kSlots));
    const DescriptorFit fit = FittedToDescriptors(options, workers, components, opening, nullptr);
    if (fit.workers != 0) return std::nullopt;
    Say(Message("the process may open " + std::to_string(fit.mostOpen) +
                " files (ulimit -n), too few for one worker" +
                (options.verify ? " with --verify" : "") + ": run it with ulimit -n " +
                std::to_string(fit.leastLimit) + " or more"));
    return kExitUsage;
}

// Step 5: the summary's lines on stderr, and the exit code of a batch that ran.
int Finish(const BatchOptions& options, const std::vector<PlannedComponent>& plan,
           const BatchResults& results, const BatchSummary& summary, unsigned workers,
           const std::string& recordsProblem, int signal, StderrLines& lines) {
    const bool noThread = summary.workers == 0 && !summary.threadProblem.empty();
    if (noThread) {
        lines.Line(Message("cannot start a worker thread (" + summary.threadProblem +
                           "): nothing was converted"));
    } else if (const std::string note = ThreadNote(
                   summary, static_cast<unsigned>(std::min<std::size_t>(workers, plan.size())));
               !note.empty() && !options.quiet) {
        lines.Line(Message(note));
    }
    if (!noThread && (!options.quiet || summary.failed > 0 || signal != 0)) {
        lines.Line(SummaryText(summary, plan, results, options.outRoot, signal));
    }
    if (!recordsProblem.empty()) lines.Line(Message(recordsProblem));
    if (!summary.halted.empty()) {
        lines.Line(Message(summary.halted + ": no further component was started"));
    }
    if (signal != 0) return ExitCodeOfSignal(signal);
    return summary.failed > 0 || noThread || !recordsProblem.empty() || !summary.halted.empty()
               ? kExitFailure
               : kExitOk;
}

// Step 4: the components converted on the workers, with progress, the report's rows as they end
// and the summary. Whatever is thrown once the records are open (no memory left) ends the batch
// with every row written: its threads have ended by then, and what waited for its commit is
// settled.
int ConvertCatalog(const BatchOptions& options, const std::vector<PlannedComponent>& plan,
                   unsigned workers, WrittenPaths& paths, SignalGuard& guard) {
    BatchResults results(plan.size());
    BatchRecords records(plan, results);
    if (const int fd = paths.TakeReport(); fd >= 0) records.AdoptReport(fd, options.reportFile);
    if (const int fd = paths.TakeFailed(); fd >= 0) {
        records.AdoptFailedList(fd, options.failedFile,
                                options.nul ? ListFormat::kNul : ListFormat::kLines);
    }
    paths.Started();
    // A reader of the report, the failed list or stderr that goes away makes the writes fail
    // with EPIPE (the report could not be written: exit 1) instead of ending the batch in the
    // middle of a wave, its temporary files left behind.
    guard.IgnoreBrokenPipes();
    // With --verify, the checker's temporary folders go into one that a second signal removes.
    std::optional<ScratchFolder> scratch;
    if (options.verify) scratch.emplace(guard);
    try {
        StderrLines lines;
        ProgressDisplay display(ModeOf(options), lines);
        if (options.verbose) {
            TraceLog::SetSink([&lines](std::string_view line) {
                std::string text = "[";
                text += currentComponent != nullptr ? *currentComponent : std::string();
                text += "] ";
                text += line;
                lines.Line(Printable(text));
            });
        }
        // Fitted once the report and the failed list are open, as they hold descriptors too.
        const DescriptorFit fit = FittedToDescriptors(options, workers, plan.size(), 0, &lines);
        // Fewer than one only when something else took descriptors since RefusedForDescriptors.
        BatchSettings settings =
            SettingsOf(options, plan, std::max(fit.workers, 1U), paths.outRoot(), lines);
        settings.pendingDocuments = fit.waiting;
        guard.SetLastWords([](void* r) { static_cast<BatchRecords*>(r)->WriteAllNow(); }, &records);
        bool announced = false;
        settings.onProgress = [&](const BatchProgress& progress) {
            {
                [[maybe_unused]] const SignalGuard::Hold hold;
                records.WriteEnded();
            }
            display.Show(progress);
            if (!announced && guard.stopRequested().load()) {
                announced = true;
                if (!options.quiet) {
                    lines.Line(Message(SignalName(guard.firstSignal()) +
                                       ": no further component starts; the running ones finish "
                                       "(a second signal stops at once)"));
                }
            }
        };
        const BatchSummary summary = ConvertGuardedBatch(plan, results, settings, guard);
        {
            [[maybe_unused]] const SignalGuard::Hold last;
            records.WriteAll();
            records.RewriteReport();
        }
        BatchProgress end;
        end.total = summary.total;
        end.done = summary.converted + summary.failed + summary.skipped;
        end.failed = summary.failed;
        end.skipped = summary.skipped;
        end.seconds = summary.seconds;
        display.Finish(end);
        TraceLog::SetSink(nullptr);
        const std::string recordsProblem = records.Close();
        return Finish(options, plan, results, summary, settings.workers, recordsProblem,
                      guard.firstSignal(), lines);
    } catch (...) {
        TraceLog::SetSink(nullptr);
        records.WriteAllNow();
        // Fixed bytes: no memory is left to build a message.
        (void)std::fputs(kMessageStart, stderr);
        (void)std::fputs("no memory left: the batch ended before its summary\n", stderr);
        return kExitFailure;
    }
}

} // namespace

// The steps of a batch: the options, the catalog, every path it writes checked, OUTROOT and the
// record files made, the components converted, the summary. Until the conversions start, a
// refusal or a stop leaves everything as it was.
int RunBatchCommand(const BatchOptions& options) {
    if (const std::string refused = RefusedOptions(options); !refused.empty()) {
        return UsageError(refused);
    }
    const unsigned workers = options.workers != 0 ? options.workers : DefaultWorkers();
    // From the start: a stop while the catalog is read or its files are opened ends the batch
    // before any component starts.
    SignalGuard guard(SignalGuard::Mode::kStop, GuardSlots(workers), workers + 1);

    std::vector<PlannedComponent> plan;
    if (const std::optional<int> ended = ReadCatalog(options, guard, plan)) return *ended;

    WrittenPaths paths;
    const GivenPaths given{options.root, options.listFile, options.outRoot, options.reportFile,
                           options.failedFile};
    if (const std::string refused = paths.Check(given, plan); !refused.empty()) {
        return UsageError(refused);
    }
    if (options.dryRun) return DryRun(plan, options, guard);
    if (const std::optional<int> refused =
            RefusedForDescriptors(options, workers, plan.size(), paths)) {
        return *refused;
    }

    if (const std::optional<int> ended = MakePaths(paths, guard)) return *ended;
    return ConvertCatalog(options, plan, workers, paths, guard);
}

} // namespace talvxml::cli
