// What a batch leaves for scripts: the report (JSON Lines, one object a component) and the list
// of the folders to convert again (failed and not started), both in the order of the batch.
//
// A report row:
//   {"component":"pump","input":"catalog/pump","output":"out/pump/TALVXML.xml",
//    "status":"converted","reason":null,"warnings":[],"seconds":0.004211}
// "output" is the document's path when the component was converted or skipped, else null;
// "reason" is one sentence for "failed", else null. A name that is not UTF-8 is written with
// \ufffd for each byte that is not, and its exact bytes in base64 in "component_base64",
// "input_base64" or "output_base64" right after it.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "batch/BatchEngine.h"
#include "batch/CatalogListing.h"
#include "output/ByteSink.h"

namespace talvxml::cli {

// The texts of "status".
std::string_view StatusName(ComponentStatus status); // kRunning has none: ""

// One row of the report.
struct ReportRow {
    std::string_view component;
    std::string_view input;
    std::optional<std::string_view> output; // none: null
    ComponentStatus status = ComponentStatus::kNotStarted;
    std::optional<std::string_view> reason; // none: null
    const std::vector<std::string>* warnings = nullptr;
    double seconds = 0;
    const PlannedComponent* sameUniqueIdAs = nullptr; // one more warning (PutSameUniqueIdWarning)
};
// Writes `row` as one JSON object and a newline (no allocation).
void PutReportRow(ByteSink& out, const ReportRow& row);

// The reason of a component that was still running when a second signal ended the run.
inline constexpr const char* kStoppedAtOnceReason =
    "the run was stopped at once by a second signal while this component was converted";

// Writes the report and the failed list of one batch as its components end, in the batch's
// order: a row is written once it and every row before it have ended, so the files always hold
// whole rows of a beginning of the batch. A component may learn only later that another gives
// its UniqueID (a warning of both); RewriteReport then writes the report again, whole.
class BatchRecords {
public:
    BatchRecords(const std::vector<PlannedComponent>& plan, const BatchResults& results);
    ~BatchRecords();
    BatchRecords(const BatchRecords&) = delete;
    BatchRecords& operator=(const BatchRecords&) = delete;

    // Writes the report, or the failed list in `format`, to `fd` (open for writing, taken over;
    // see WrittenPaths), from where it stands now. `path` names it in messages, and beside it the
    // report is written again whole (RewriteReport).
    void AdoptReport(int fd, std::string path);
    void AdoptFailedList(int fd, std::string path, ListFormat format);

    // Writes the rows that have ended since the last call, as far as the first that has not.
    void WriteEnded();
    // Writes every row not yet written; a component that never started is "not-started".
    void WriteAll();
    // After WriteAll: writes the report again from its start when a row written earlier has
    // gained a warning since (a regular file only; a pipe keeps what it was given): whole into a
    // file beside it, flushed and renamed over it, so that a crash leaves the earlier report whole
    // (in place, cut back to where its first row began, only when the report is a descriptor the
    // shell opened, or the system cannot rename over an open file).
    void RewriteReport();
    // For a signal handler, at any moment except inside the other calls: as WriteAll, with a
    // component still running written as "failed" (kStoppedAtOnceReason). Allocates nothing and
    // calls only write() and clock_gettime().
    void WriteAllNow() noexcept;

    // Flushes both files to disk and closes them. Returns "" or what went wrong with either,
    // since it was opened.
    std::string Close();

private:
    struct File {
        int fd = -1;
        std::string path;
        std::error_code error; // the first error of a write, flush or rename, in the system's words
        long start = 0;        // where its first row begins (-1: a pipe)
    };
    // Writes rows from the first not written, while `ready` says yes for the row's status.
    template <class Ready>
    void WriteRows(Ready ready, bool stoppedAtOnce);
    // The row of component `i` as it stands.
    ReportRow RowOf(std::size_t i, bool stoppedAtOnce) const;
    static void Adopt(File& file, int fd, std::string path);

    const std::vector<PlannedComponent>& plan_;
    const BatchResults& results_;
    File report_;
    File failed_;
    ListFormat failedFormat_ = ListFormat::kLines;
    std::atomic<std::size_t> next_{0}; // the first row not yet written
    std::vector<char> warnedSame_;     // by row: written with the same-UniqueID warning
};

} // namespace talvxml::cli
