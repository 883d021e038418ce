// The command line's conversion of one component with --verify: the document waits under its
// temporary name while the streaming checker reads it, and goes into place only when the checker
// finds nothing.
#include <gtest/gtest.h>
#include <talvxml/Conversion.h>
#include <talvxml/TraceLog.h>

#include <string>
#include <string_view>

#include "ComponentFolder.h"
#include "FaultSupport.h"
#include "TestSupport.h"
#include "conversion/ComponentConversion.h"

namespace fs = std::filesystem;
using talvxml::ConversionOptions;
using talvxml::ConversionResult;
using talvxml::ConvertFolder;
using talvxml::PendingDocument;
using talvxml::cli::CheckPendingDocument;
using talvxml::cli::CommitDocument;
using talvxml::cli::ComponentOutcome;
using talvxml::cli::ComponentSettings;
using talvxml::cli::ConvertComponent;
using talvxml::test::Joined;
using talvxml::test::ReadFile;
using talvxml::test::TempDir;

namespace {

constexpr std::string_view kEarlier = "<?xml version=\"1.0\"?>\n<TALVXML>earlier run</TALVXML>\n";
constexpr std::string_view kMetadata =
    "\"UniqueID\";\"vq://K7\"\n\"CreatedTimestamp\";\"1718000000\"\n";

void MakeComponent(const TempDir& in) {
    talvxml::test::ComponentFolder().Metadata(std::string(kMetadata)).MakeIn(in.path());
}

// The names in `folder`, but for TALVXML.xml: a temporary file left behind.
std::vector<std::string> LeftOver(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != "TALVXML.xml") names.push_back(entry.path().string());
    }
    return names;
}

ComponentSettings Verifying() {
    ComponentSettings settings;
    settings.verify = true;
    return settings;
}

} // namespace

TEST(ComponentConversion, AVerifiedDocumentIsTheOneConvertWritesWithoutTheCheck) {
    TempDir in, checked, plain;
    MakeComponent(in);
    const ComponentOutcome outcome = ConvertComponent(in.str(), checked.str(), Verifying());
    ASSERT_TRUE(outcome.converted) << outcome.failure;
    EXPECT_TRUE(outcome.errors.empty());
    ASSERT_TRUE(ConvertComponent(in.str(), plain.str(), ComponentSettings{}).converted);
    EXPECT_EQ(ReadFile(checked.path() / "TALVXML.xml"), ReadFile(plain.path() / "TALVXML.xml"));
    EXPECT_TRUE(LeftOver(checked.path()).empty());
}

// The folder's metadata changed once the document was complete (a copy still going on): the
// document no longer describes the folder, the checker says how, and nothing goes into place.
TEST(ComponentConversion, ADocumentTheCheckerRejectsIsNotWritten) {
    TempDir in, out;
    MakeComponent(in);
    out.Write("TALVXML.xml", kEarlier);
    TraceLog::SetSink([&](std::string_view line) {
        if (line.starts_with("Finished building")) {
            in.Write("pump.csv", "\"UniqueID\";\"vq://K8\"\n\"CreatedTimestamp\";\"1718000000\"\n");
        }
    });
    const ComponentOutcome outcome = ConvertComponent(in.str(), out.str(), Verifying());
    TraceLog::SetSink(nullptr);
    EXPECT_FALSE(outcome.converted);
    EXPECT_EQ(outcome.failure, "the document of '" + in.str() +
                                   "' is not written: the checker found problems in it; '" +
                                   Joined(out.str(), "TALVXML.xml") + "' is left as it was");
    std::string lines;
    for (const std::string& error : outcome.errors) lines += error + "\n";
    EXPECT_NE(lines.find("IntegrityKey is not the key of TimeCreated"), std::string::npos) << lines;
    EXPECT_NE(lines.find("differs from the conversion of '" + in.str() + "'"), std::string::npos)
        << lines;
    EXPECT_EQ(ReadFile(out.path() / "TALVXML.xml"), kEarlier);
    EXPECT_TRUE(LeftOver(out.path()).empty());
}

// The checker cannot compare the document with the folder's conversion (no temporary folder for
// it): that is a problem, and the earlier document stays.
TEST(ComponentConversion, NoTemporaryFolderForTheCheckIsAProblem) {
    TempDir in, out, base;
    MakeComponent(in);
    out.Write("TALVXML.xml", kEarlier);
    ComponentOutcome outcome;
    {
        const talvxml::test::TemporaryFolderGuard missing(base.path() / "no-such-folder");
        outcome = ConvertComponent(in.str(), out.str(), Verifying());
    }
    EXPECT_FALSE(outcome.converted);
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_NE(outcome.errors[0].find("the document cannot be compared with the conversion of '" +
                                     in.str() + "': no temporary folder can be made: "),
              std::string::npos)
        << outcome.errors[0];
    EXPECT_EQ(outcome.failure, "the document of '" + in.str() +
                                   "' is not written: the checker found a problem in it; '" +
                                   Joined(out.str(), "TALVXML.xml") + "' is left as it was");
    EXPECT_EQ(ReadFile(out.path() / "TALVXML.xml"), kEarlier);
    EXPECT_TRUE(LeftOver(out.path()).empty());
}

// The pieces the batch calls: a pending document checked, then committed or discarded.
TEST(ComponentConversion, APendingDocumentIsCheckedUnderItsTemporaryName) {
    TempDir in, out;
    MakeComponent(in);
    out.Write("TALVXML.xml", kEarlier);
    ConversionOptions options;
    options.deferCommit = true;
    ConversionResult result = ConvertFolder(in.str(), out.str(), options);
    ASSERT_TRUE(result.ok()) << result.reason;
    ASSERT_TRUE(result.pending.HoldsDocument());

    const auto passed = CheckPendingDocument(result.pending, in.str());
    EXPECT_TRUE(passed.passed);
    EXPECT_TRUE(passed.problems.empty());
    EXPECT_EQ(ReadFile(out.path() / "TALVXML.xml"), kEarlier); // still pending
    // Against another folder it is not the document of that folder.
    TempDir other;
    other.Write("valve.product");
    other.Write("valve.csv", kMetadata);
    const auto failed = CheckPendingDocument(result.pending, other.str());
    EXPECT_FALSE(failed.passed);
    EXPECT_FALSE(failed.problems.empty());

    EXPECT_EQ(CommitDocument(result.pending), "");
    EXPECT_NE(ReadFile(out.path() / "TALVXML.xml"), kEarlier);
    EXPECT_TRUE(LeftOver(out.path()).empty());

    const auto nothing = CheckPendingDocument(PendingDocument(), in.str());
    EXPECT_FALSE(nothing.passed);
    EXPECT_EQ(nothing.problems, std::vector<std::string>{"no document waits to be checked"});
}

namespace {

// The last modification of `path`.
fs::file_time_type ModifiedAt(const fs::path& path) {
    return fs::last_write_time(path);
}

} // namespace

// convert stamps its document as a batch does: with a moment before its folder was listed, not
// with the time it was written, checked or not, committed by itself or left to a batch. So a
// metadata file rewritten while the conversion ran is newer than the document, and --update
// converts the component again.
TEST(ComponentConversion, TheDocumentIsStampedWithAMomentBeforeTheListing) {
    for (const bool verify : {false, true}) {
        for (const bool deferred : {false, true}) {
            SCOPED_TRACE(std::string(verify ? "checked" : "not checked") +
                         (deferred ? ", deferred" : ""));
            TempDir in, out;
            MakeComponent(in);
            const fs::file_time_type before = fs::file_time_type::clock::now();
            ComponentSettings settings;
            settings.verify = verify;
            settings.deferCommit = deferred;
            ComponentOutcome outcome = ConvertComponent(in.str(), out.str(), settings);
            ASSERT_TRUE(outcome.converted) << outcome.failure;
            if (deferred) {
                ASSERT_EQ(CommitDocument(outcome.pending), "");
            }
            const fs::file_time_type stamp = ModifiedAt(out.path() / "TALVXML.xml");
            EXPECT_LT(stamp, before) << "stamped when it was written, not before the listing";
            EXPECT_GT(stamp, before - std::chrono::seconds(2));
        }
    }
}
