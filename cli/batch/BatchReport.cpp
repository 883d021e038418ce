// The report rows in JSON and the failed list, written in the batch's order through FdSinks.
#include "batch/BatchReport.h"

#include <talvxml/OXEUnicodeString.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "output/JsonText.h"
#include "system/RecordFiles.h"

namespace talvxml::cli {

namespace {

// "name":"text" and, when the text is not UTF-8, "name_base64":"...".
void PutTextField(ByteSink& out, std::string_view name, std::string_view text) {
    out.Put('"');
    out.Put(name);
    out.Put("\":");
    PutJsonString(out, text);
    if (!IsValidUtf8(text)) {
        out.Put(",\"");
        out.Put(name);
        out.Put("_base64\":");
        PutJsonBase64(out, text);
    }
}

double SecondsSince(std::int64_t steadyNanoseconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // the clock of std::chrono::steady_clock on Linux
    const std::int64_t nanoseconds = std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
    return static_cast<double>(nanoseconds - steadyNanoseconds) / 1e9;
}

} // namespace

std::string_view StatusName(ComponentStatus status) {
    switch (status) {
    case ComponentStatus::kConverted: return "converted";
    case ComponentStatus::kFailed: return "failed";
    case ComponentStatus::kSkipped: return "skipped";
    case ComponentStatus::kNotStarted: return "not-started";
    case ComponentStatus::kRunning: break;
    }
    return "";
}

void PutReportRow(ByteSink& out, const ReportRow& row) {
    out.Put('{');
    PutTextField(out, "component", row.component);
    out.Put(',');
    PutTextField(out, "input", row.input);
    out.Put(',');
    if (row.output) {
        PutTextField(out, "output", *row.output);
    } else {
        out.Put("\"output\":null");
    }
    out.Put(",\"status\":\"");
    out.Put(StatusName(row.status));
    out.Put("\",\"reason\":");
    if (row.reason) {
        PutJsonString(out, *row.reason);
    } else {
        out.Put("null");
    }
    out.Put(",\"warnings\":[");
    bool first = true;
    if (row.warnings != nullptr) {
        for (const std::string& warning : *row.warnings) {
            if (!first) out.Put(',');
            first = false;
            PutJsonString(out, warning);
        }
    }
    if (row.sameUniqueIdAs != nullptr) {
        if (!first) out.Put(',');
        out.Put('"');
        JsonStringSink text(out);
        PutSameUniqueIdWarning(text, *row.sameUniqueIdAs);
        out.Put('"');
    }
    out.Put("],\"seconds\":");
    PutJsonSeconds(out, row.seconds);
    out.Put("}\n");
}

BatchRecords::BatchRecords(const std::vector<PlannedComponent>& plan, const BatchResults& results)
    : plan_(plan), results_(results), warnedSame_(plan.size(), 0) {}

BatchRecords::~BatchRecords() {
    Close();
}

void BatchRecords::Adopt(File& file, int fd, std::string path) {
    file.fd = fd;
    file.path = std::move(path);
    file.start = static_cast<long>(lseek(fd, 0, SEEK_CUR));
}

void BatchRecords::AdoptReport(int fd, std::string path) {
    Adopt(report_, fd, std::move(path));
}

void BatchRecords::AdoptFailedList(int fd, std::string path, ListFormat format) {
    failedFormat_ = format;
    Adopt(failed_, fd, std::move(path));
}

ReportRow BatchRecords::RowOf(std::size_t i, bool stoppedAtOnce) const {
    const ComponentResult& result = results_[i];
    const ComponentStatus status = result.status.load(std::memory_order_acquire);
    const PlannedComponent& component = plan_[i];
    ReportRow row;
    row.component = component.name;
    row.input = component.input;
    row.status = status;
    if (status == ComponentStatus::kRunning && stoppedAtOnce) {
        row.status = ComponentStatus::kFailed;
        row.reason = kStoppedAtOnceReason;
        row.seconds = SecondsSince(result.startedAt.load());
    } else if (IsFinal(status)) {
        row.warnings = &result.warnings;
        row.seconds = result.seconds;
        if (status == ComponentStatus::kFailed) row.reason = result.reason;
        if (status != ComponentStatus::kFailed) row.output = component.document;
    }
    if (const std::size_t other = result.sameUniqueIdAs.load(); other != kNoComponent) {
        row.sameUniqueIdAs = &plan_[other];
    }
    return row;
}

namespace {

// Where a file ends before rows are added, for CutBack: -1 when it cannot be told (a pipe) or the
// file is no longer written.
off_t EndBeforeRows(int fd, const std::error_code& error) {
    return fd >= 0 && !error ? lseek(fd, 0, SEEK_CUR) : -1;
}

// After a row could not be written whole (a full disk, a size limit): the file cut back to `end`,
// the end of its last whole row, so that it never holds half a row.
void CutBack(int fd, off_t end) {
    if (end < 0) return;
    if (ftruncate(fd, end) == 0) (void)lseek(fd, end, SEEK_SET);
}

} // namespace

template <class Ready>
void BatchRecords::WriteRows(Ready ready, bool stoppedAtOnce) {
    off_t reportEnd = EndBeforeRows(report_.fd, report_.error);
    off_t failedEnd = EndBeforeRows(failed_.fd, failed_.error);
    // A file that failed once gets nothing more: what it holds stays a whole beginning.
    FdSink report(!report_.error ? report_.fd : -1);
    FdSink failed(!failed_.error ? failed_.fd : -1);
    std::size_t i = next_.load();
    for (; i < plan_.size(); ++i) {
        if (!ready(results_[i].status.load(std::memory_order_acquire))) break;
        const ReportRow row = RowOf(i, stoppedAtOnce);
        warnedSame_[i] = row.sameUniqueIdAs != nullptr ? 1 : 0;
        if (report_.fd >= 0 && !report_.error && report.error() == 0) {
            PutReportRow(report, row);
            // Each row flushed by itself, so that the end of the last whole one is known.
            report.Flush();
            if (report.error() == 0 && reportEnd >= 0) reportEnd = lseek(report_.fd, 0, SEEK_CUR);
        }
        const bool again =
            row.status == ComponentStatus::kFailed || row.status == ComponentStatus::kNotStarted;
        if (failed_.fd >= 0 && !failed_.error && failed.error() == 0 && again) {
            PutListEntry(failed, row.input, failedFormat_);
            failed.Flush();
            if (failed.error() == 0 && failedEnd >= 0) failedEnd = lseek(failed_.fd, 0, SEEK_CUR);
        }
    }
    next_.store(i);
    report.Flush();
    failed.Flush();
    if (!report_.error && report.error() != 0) {
        report_.error = report.systemError();
        CutBack(report_.fd, reportEnd);
    }
    if (!failed_.error && failed.error() != 0) {
        failed_.error = failed.systemError();
        CutBack(failed_.fd, failedEnd);
    }
}

void BatchRecords::WriteEnded() {
    WriteRows([](ComponentStatus status) { return IsFinal(status); }, false);
}

void BatchRecords::WriteAll() {
    WriteRows([](ComponentStatus status) { return status != ComponentStatus::kRunning; }, false);
}

void BatchRecords::RewriteReport() {
    if (report_.fd < 0 || report_.error) return;
    const std::size_t written = next_.load();
    bool stale = false;
    for (std::size_t i = 0; i < written && !stale; ++i) {
        stale = warnedSame_[i] == 0 && results_[i].sameUniqueIdAs.load() != kNoComponent;
    }
    if (!stale || !IsRegularRecordFile(report_.fd)) return;
    // Written whole beside the report and renamed over it, so that a crash in the middle leaves
    // the complete earlier report; in place only where the report's name is not its own (a link,
    // a second name, a descriptor the shell opened).
    std::string temporary;
    const int fd = MakeRecordFileBeside(report_.path, report_.fd, temporary);
    if (fd < 0) {
        const off_t start = report_.start > 0 ? static_cast<off_t>(report_.start) : 0;
        if (ftruncate(report_.fd, start) != 0 || lseek(report_.fd, start, SEEK_SET) != start) {
            report_.error = sys::ErrnoError(errno);
            return;
        }
    }
    const int target = fd >= 0 ? fd : report_.fd;
    std::error_code error;
    {
        FdSink report(target);
        for (std::size_t i = 0; i < written; ++i) PutReportRow(report, RowOf(i, false));
        report.Flush();
        error = report.systemError();
    }
    if (fd < 0) {
        report_.error = error;
        return;
    }
    if (!error) error = FlushRecordFile(fd);
    if (!error) {
        error = ReplaceRecordFile(temporary, report_.path, report_.fd);
    } else {
        RemoveRecordFile(temporary);
    }
    if (error) {
        // The earlier report stays, whole, without the late warnings.
        close(fd);
        report_.error = error;
        return;
    }
    if (report_.fd >= 0) close(report_.fd);
    report_.fd = fd;
}

void BatchRecords::WriteAllNow() noexcept {
    WriteRows([](ComponentStatus) { return true; }, true);
}

std::string BatchRecords::Close() {
    std::string problem;
    for (File* file : {&report_, &failed_}) {
        if (file->fd >= 0) {
            if (!file->error) file->error = FlushRecordFile(file->fd);
            if (close(file->fd) != 0 && !file->error) file->error = sys::ErrnoError(errno);
            file->fd = -1;
        }
        if (file->error && problem.empty()) {
            problem = "cannot write '" + file->path + "': " + file->error.message();
        }
    }
    return problem;
}

} // namespace talvxml::cli
