// The batch report and the failed list: the fields of each kind of row, names that are not
// UTF-8, the batch's order whatever order the components end in, and the rows a stop leaves.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "batch/BatchReport.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

using talvxml::cli::BatchRecords;
using talvxml::cli::BatchResults;
using talvxml::cli::ComponentStatus;
using talvxml::cli::ListFormat;
using talvxml::cli::PlannedComponent;
using talvxml::cli::ReportRow;
using talvxml::cli::StringSink;
using talvxml::test::ReadFile;
using talvxml::test::TempDir;

namespace {

// Renders one row through PutReportRow into memory, so a test can compare the exact bytes, the
// closing newline included, without a file.
std::string Row(const ReportRow& row) {
    StringSink out;
    talvxml::cli::PutReportRow(out, row);
    return out.text;
}

// Sets a component's result as a worker would.
void End(BatchResults& results, std::size_t i, ComponentStatus status, std::string reason = "",
         double seconds = 0.25) {
    // The reason and the seconds are plain fields and go in before the status. The release store
    // publishes them: a thread that reads the new status with acquire also sees both values. With
    // the status stored first, a row could be written with an old reason.
    results[i].reason = std::move(reason);
    results[i].seconds = seconds;
    results[i].status.store(status, std::memory_order_release);
}

// A record file created or emptied, its descriptor (as WrittenPaths opens one).
int Created(const std::string& path) {
#ifdef _WIN32
    // Binary mode keeps each "\n" as one byte; text mode would turn it into "\r\n" and change the
    // rows.
    return _wopen(talvxml::PathFromUtf8(path).c_str(),
                  _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    // O_TRUNC empties a file that is already there, and the process's umask narrows 0666. A
    // failure gives -1, which the callers check for.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
}

// ASSERT_GE can only stand in a function that returns void, and on failure it leaves just this
// helper: the calling test goes on, with no report adopted. The descriptor is handed to the
// records and not closed here.
void Report(BatchRecords& records, const std::string& path) {
    const int fd = Created(path);
    ASSERT_GE(fd, 0) << path;
    records.AdoptReport(fd, path);
}

void FailedList(BatchRecords& records, const std::string& path, ListFormat format) {
    const int fd = Created(path);
    ASSERT_GE(fd, 0) << path;
    records.AdoptFailedList(fd, path, format);
}

// Builds a batch whose paths all follow from the name: "axle" is read from "cat/axle" and its
// document is "out/axle/TALVXML.xml". The order of the names is the batch's order, and a
// component's place in it is its index in the results.
std::vector<PlannedComponent> Plan(const std::vector<std::string>& names) {
    std::vector<PlannedComponent> plan;
    for (const std::string& name : names) {
        plan.push_back({name, "cat/" + name, "out/" + name, "out/" + name + "/TALVXML.xml"});
    }
    return plan;
}

} // namespace

TEST(BatchReportTest, EachKindOfRowHasItsFields) {
    const std::string document = "out/pump/TALVXML.xml";
    // The quotes and the line break are real characters here. The expected texts are raw strings,
    // so the backslashes there are literal and show the escaped form that the row must contain.
    const std::string reason = "cannot list folder 'cat/\"odd\"\n': No such file (status -1)";
    const std::vector<std::string> warnings = {"no UniqueID", "tab\there"};
    struct Case {
        ReportRow row;
        std::string json;
    };
    // Compared byte for byte, so the order of the fields counts too. An absent output or reason
    // becomes null, a null warnings pointer becomes [], and seconds get six decimals: 0.004 is
    // written as 0.004000. The _base64 fields appear only beside a text that is not UTF-8: the
    // bytes 70 ff 6d 70 give "cP9tcA==".
    const Case cases[] = {
        {{"pump", "cat/pump", document, ComponentStatus::kConverted, std::nullopt, nullptr, 0.004},
         R"j({"component":"pump","input":"cat/pump","output":"out/pump/TALVXML.xml",)j"
         R"j("status":"converted","reason":null,"warnings":[],"seconds":0.004000})j"
         "\n"},
        {{"pump", "cat/pump", std::nullopt, ComponentStatus::kFailed, reason, nullptr, 1.5},
         R"j({"component":"pump","input":"cat/pump","output":null,"status":"failed",)j"
         R"j("reason":"cannot list folder 'cat/\"odd\"\n': No such file (status -1)",)j"
         R"j("warnings":[],"seconds":1.500000})j"
         "\n"},
        {{"pump", "cat/pump", document, ComponentStatus::kSkipped, std::nullopt, &warnings, 0},
         R"j({"component":"pump","input":"cat/pump","output":"out/pump/TALVXML.xml",)j"
         R"j("status":"skipped","reason":null,"warnings":["no UniqueID","tab\there"],)j"
         R"j("seconds":0.000000})j"
         "\n"},
        {{"pump", "cat/pump", std::nullopt, ComponentStatus::kNotStarted, std::nullopt, nullptr, 0},
         R"j({"component":"pump","input":"cat/pump","output":null,"status":"not-started",)j"
         R"j("reason":null,"warnings":[],"seconds":0.000000})j"
         "\n"},
        // Not UTF-8: replaced in the text, exact in base64 beside it.
        {{"p\xffmp", "cat/p\xffmp", std::string_view("out/p\xffmp/TALVXML.xml"),
          ComponentStatus::kConverted, std::nullopt, nullptr, 0},
         R"j({"component":"p\ufffdmp","component_base64":"cP9tcA==",)j"
         R"j("input":"cat/p\ufffdmp","input_base64":"Y2F0L3D/bXA=",)j"
         R"j("output":"out/p\ufffdmp/TALVXML.xml","output_base64":"b3V0L3D/bXAvVEFMVlhNTC54bWw=",)j"
         R"j("status":"converted","reason":null,"warnings":[],"seconds":0.000000})j"
         "\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Row(c.row), c.json);
}

TEST(BatchReportTest, RowsAreWrittenInTheBatchsOrderAsTheComponentsEnd) {
    TempDir dir;
    const auto plan = Plan({"axle", "gearbox", "pump", "valve"});
    BatchResults results(plan.size());
    // The records see what End later stores in these same results, so the results are declared
    // first and outlive them.
    BatchRecords records(plan, results);
    const std::string report = (dir.path() / "report.jsonl").string();
    const std::string failed = (dir.path() / "failed.txt").string();
    Report(records, report);
    FailedList(records, failed, ListFormat::kLines);

    // Reads the file afresh at each call, while the records still have it open, so it finds only
    // the rows that have already reached the file.
    const auto statuses = [&] {
        std::vector<std::string> found;
        const std::string text = ReadFile(report);
        for (std::size_t at = text.find("\"status\":\""); at != std::string::npos;
             at = text.find("\"status\":\"", at + 1)) {
            // The searched text "status":" is 10 characters long with its quotes, so the value
            // starts at at + 10 and runs to the next quote.
            const std::size_t from = at + 10;
            found.push_back(text.substr(from, text.find('"', from) - from));
        }
        return found;
    };
    // gearbox ends first: nothing may be written before axle's row.
    End(results, 1, ComponentStatus::kFailed, "cannot list folder");
    records.WriteEnded();
    EXPECT_EQ(statuses(), std::vector<std::string>{});
    End(results, 0, ComponentStatus::kConverted);
    // A running component holds back its own row and those after it: WriteEnded now puts out rows
    // 0 and 1 and stops at pump.
    results[2].status.store(ComponentStatus::kRunning);
    records.WriteEnded();
    EXPECT_EQ(statuses(), (std::vector<std::string>{"converted", "failed"}));
    EXPECT_EQ(ReadFile(failed), "cat/gearbox\n");
    End(results, 2, ComponentStatus::kSkipped);
    records.WriteAll(); // the end of the run: valve never started
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{"converted", "failed", "skipped", "not-started"}));
    // A component that never started is listed like a failed one, so that it can be run again;
    // converted and skipped ones are left out.
    EXPECT_EQ(ReadFile(failed), "cat/gearbox\ncat/valve\n");
    EXPECT_EQ(records.Close(), "");
    const std::string text = ReadFile(report);
    // Four components, four rows: WriteAll goes on after the two rows already written and does not
    // repeat them.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_NE(
        text.find(R"j("component":"axle","input":"cat/axle","output":"out/axle/TALVXML.xml")j"),
        std::string::npos);
}

TEST(BatchReportTest, ASecondSignalWritesARunningComponentAsFailedAndTheRestAsNotStarted) {
    TempDir dir;
    const auto plan = Plan({"axle", "gearbox", "pump"});
    BatchResults results(plan.size());
    BatchRecords records(plan, results);
    const std::string report = (dir.path() / "report.jsonl").string();
    const std::string failed = (dir.path() / "failed.lst").string();
    Report(records, report);
    FailedList(records, failed, ListFormat::kNul);
    End(results, 0, ComponentStatus::kConverted);
    records.WriteEnded();
    results[1].startedAt.store(1);
    results[1].status.store(ComponentStatus::kRunning);
    // No End was called for gearbox, so its result has no reason of its own; the row gets the
    // fixed one, and the status "failed" in place of running.
    records.WriteAllNow();
    const std::string text = ReadFile(report);
    EXPECT_NE(
        text.find(std::string(R"j("component":"gearbox","input":"cat/gearbox","output":null,)j") +
                  R"j("status":"failed","reason":")j" + talvxml::cli::kStoppedAtOnceReason + "\""),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find(
            R"j("component":"pump","input":"cat/pump","output":null,"status":"not-started")j"),
        std::string::npos)
        << text;
    // The length is given because a plain C string would end at the first NUL: "cat/gearbox" and
    // its NUL are 12 bytes, "cat/pump" and its NUL 9, together 21.
    EXPECT_EQ(ReadFile(failed), std::string("cat/gearbox\0cat/pump\0", 21));
}

// (What refuses a record file before the batch starts is WrittenPaths's: CatalogFaultTest.)
TEST(BatchReportTest, AFileThatCannotBeWrittenIsReported) {
    const auto plan = Plan({"axle"});
    BatchResults results(plan.size());
    {
        BatchRecords records(plan, results);
        // On Linux this device can be opened, but each write to it fails for lack of space, so the
        // error comes from writing and not from Created.
        Report(records, "/dev/full");
        End(results, 0, ComponentStatus::kConverted);
        records.WriteAll();
        // Close hands over the error of the earlier writing as text; an empty text means that all
        // went well.
        EXPECT_NE(records.Close().find("cannot write '/dev/full': No space left on device"),
                  std::string::npos);
    }
}

TEST(BatchReportTest, ARowThatLearnsLaterOfTheSameUniqueIdIsWrittenAgainWithItsWarning) {
    TempDir dir;
    const auto plan = Plan({"axle", "gearbox", "pump"});
    BatchResults results(plan.size());
    BatchRecords records(plan, results);
    const std::string report = (dir.path() / "report.jsonl").string();
    Report(records, report);
    const std::string warning =
        R"j("warnings":["its metadata gives the same UniqueID as component 'pump' ('cat/pump') )j"
        R"j(of this batch, so the identifiers of the two documents collide"])j";
    // axle's row is out before pump's scan finds that both give one UniqueID.
    End(results, 0, ComponentStatus::kConverted);
    records.WriteEnded();
    ASSERT_EQ(ReadFile(report).find(warning), std::string::npos);
    // The value is the index of the other component: 2 names pump in axle's row, 0 names axle in
    // pump's. As 0 is a real index, it cannot stand for "none".
    results[2].sameUniqueIdAs.store(0);
    results[0].sameUniqueIdAs.store(2);
    End(results, 1, ComponentStatus::kConverted);
    End(results, 2, ComponentStatus::kConverted);
    records.WriteAll();
    // WriteAll adds only the rows still due, so pump's has its warning at once, while axle's row,
    // already out, gets its warning only by this rewriting.
    records.RewriteReport();
    EXPECT_EQ(records.Close(), "");
    const std::string text = ReadFile(report);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // axle's row is still first.
    EXPECT_EQ(text.rfind(R"j({"component":"axle")j", 0), 0U) << text;
    EXPECT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_NE(text.find("same UniqueID as component 'axle' ('cat/axle')"), std::string::npos)
        << text;
    EXPECT_NE(text.find(R"j({"component":"gearbox","input":"cat/gearbox","output":)j"
                        R"j("out/gearbox/TALVXML.xml","status":"converted","reason":null,)j"
                        R"j("warnings":[])j"),
              std::string::npos)
        << text;
    // Written beside it and renamed over it: the report alone is left, with its mode.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"report.jsonl"});
}
