// Batch conversion: which folders make the batch, that every document is the one a single
// conversion gives whatever the number of workers, and that a failure is reported and stops
// nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "BatchConversion.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using talvxml::cli::BatchComponent;
using talvxml::cli::BatchProgress;
using talvxml::cli::BatchSettings;
using talvxml::cli::BatchSummary;
using talvxml::cli::ConvertBatch;
using talvxml::test::Convert;
using talvxml::test::ReadFile;
using talvxml::test::TempDir;

namespace {

// A small component in root/name: an assembly, `parts` part files, a metadata file and a note.
void MakeComponent(const TempDir& root, const std::string& name, int parts) {
    root.Write(name + "/" + name + ".product");
    for (int i = 0; i < parts; ++i) root.Write(name + "/part" + std::to_string(i) + ".shape3d");
    root.Write(name + "/readme.txt", "notes");
    root.Write(name + "/" + name + ".csv", "\"Name\";\"Pump " + name + "\"\n\"UniqueID\";\"vq://" +
                                               name + "\"\n\"CreatedTimestamp\";\"1718000000\"\n");
}

std::vector<std::string> Names(const std::vector<BatchComponent>& components) {
    std::vector<std::string> names;
    for (const BatchComponent& c : components) names.push_back(c.name);
    return names;
}

BatchSummary RunBatch(const std::vector<BatchComponent>& components, const fs::path& outRoot,
                      unsigned workers, std::vector<BatchProgress>* seen = nullptr) {
    BatchSettings settings;
    settings.workers = workers;
    settings.progressInterval = std::chrono::milliseconds(1);
    if (seen != nullptr)
        settings.onProgress = [seen](const BatchProgress& p) { seen->push_back(p); };
    return ConvertBatch(components, outRoot, settings);
}

} // namespace

TEST(BatchConversionTest, ListsTheSubFoldersOfRootInNameOrderWithoutFilesOrTheOutputFolder) {
    TempDir root;
    root.Mkdir("gearbox");
    root.Mkdir("pump");
    root.Mkdir("Axle");
    root.Write("loose.product"); // a file at the top is no component
    root.Mkdir("out");
    std::vector<std::string> expected = {"Axle", "gearbox", "pump"};
#ifndef _WIN32 // a folder link on NTFS needs a right that tests do not have
    fs::create_directory_symlink(root.path() / "pump", root.path() / "pump-link");
    expected.push_back("pump-link");
#endif

    std::vector<BatchComponent> components;
    EXPECT_EQ(talvxml::cli::ListComponents(root.path(), root.path() / "out", components), "");
    EXPECT_EQ(Names(components), expected);
    EXPECT_EQ(components[1].input, root.path() / "gearbox");

    std::vector<BatchComponent> none;
    EXPECT_NE(talvxml::cli::ListComponents(root.path() / "missing", root.path() / "out", none)
                  .find("cannot list folder"),
              std::string::npos);
}

TEST(BatchConversionTest, ReadsTheListFileOrSaysWhatIsWrongWithIt) {
    struct Case {
        const char* content;
        std::vector<std::string> names; // expected when `error` is empty
        std::vector<std::string> inputs;
        const char* error;
    };
    const Case cases[] = {
        {"a/pump\nb/gearbox/\n", {"pump", "gearbox"}, {"a/pump", "b/gearbox/"}, ""},
        {"\n# shipped in May\n/abs/pump\r\n\n", {"pump"}, {"/abs/pump"}, ""},
        {"", {}, {}, ""},
        {"a/pump\nb/gearbox\nc/pump\n", {}, {}, "lines 1 and 3 both name a folder 'pump'"},
        {"a/pump\n/\n", {}, {}, "line 2: '/' has no folder name"},
        {"..\n", {}, {}, "line 1: '..' has no folder name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        TempDir dir;
        const fs::path list = dir.Write("list.txt", c.content);
        std::vector<BatchComponent> components;
        const std::string error = talvxml::cli::ReadComponentList(list, components);
        if (std::string(c.error).empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(Names(components), c.names);
            std::vector<std::string> inputs;
            for (const BatchComponent& b : components) inputs.push_back(b.input.string());
            EXPECT_EQ(inputs, c.inputs);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    std::vector<BatchComponent> components;
    EXPECT_NE(talvxml::cli::ReadComponentList("/no/such/list.txt", components).find("cannot read"),
              std::string::npos);
}

TEST(BatchConversionTest, EveryDocumentIsTheSingleConversionsWhateverTheNumberOfWorkers) {
    TempDir root;
    const std::vector<std::string> names = {"axle", "gearbox", "pump", "valve", "winch"};
    for (std::size_t i = 0; i < names.size(); ++i)
        MakeComponent(root, names[i], static_cast<int>(i + 1));
    std::vector<BatchComponent> components;
    ASSERT_EQ(talvxml::cli::ListComponents(root.path(), root.path() / "none", components), "");

    TempDir one, four;
    std::vector<BatchProgress> seen;
    const BatchSummary a = RunBatch(components, one.path(), 1);
    const BatchSummary b = RunBatch(components, four.path(), 4, &seen);
    EXPECT_EQ(a.converted, names.size());
    EXPECT_EQ(b.converted, names.size());
    EXPECT_TRUE(b.failures.empty());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().done, names.size());
    EXPECT_EQ(seen.back().total, names.size());

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TempDir single;
        const std::string expected = Convert(root.path() / name, single.path()).document;
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadFile(one.path() / name / "TALVXML.xml"), expected);
        EXPECT_EQ(ReadFile(four.path() / name / "TALVXML.xml"), expected);
    }
}

TEST(BatchConversionTest, AFailingComponentIsReportedWithItsReasonAndTheOthersStillConvert) {
    TempDir root;
    for (const char* name : {"axle", "gearbox", "pump", "valve"}) MakeComponent(root, name, 2);
    TempDir out;
    out.Write("gearbox", "a file where the output folder would go");

    std::vector<BatchComponent> components;
    ASSERT_EQ(talvxml::cli::ListComponents(root.path(), out.path(), components), "");
    components.push_back({"missing", root.path() / "missing"}); // as a list file may name it

    const BatchSummary summary = RunBatch(components, out.path(), 3);
    EXPECT_EQ(summary.total, 5U);
    EXPECT_EQ(summary.converted, 3U);
    ASSERT_EQ(summary.failures.size(), 2U);
    EXPECT_EQ(summary.failures[0].name, "gearbox");
    EXPECT_NE(summary.failures[0].reason.find("cannot create output folder"), std::string::npos)
        << summary.failures[0].reason;
    EXPECT_EQ(summary.failures[1].name, "missing");
    // The library's reason, read on the worker that failed.
    EXPECT_NE(summary.failures[1].reason.find("cannot list folder '" +
                                              (root.path() / "missing").string() +
                                              "': No such file or directory (status -1)"),
              std::string::npos)
        << summary.failures[1].reason;
    for (const char* name : {"axle", "pump", "valve"}) {
        EXPECT_TRUE(fs::is_regular_file(out.path() / name / "TALVXML.xml")) << name;
    }
}

TEST(BatchConversionTest, AnEmptyBatchEndsAtOnce) {
    TempDir out;
    std::vector<BatchProgress> seen;
    const BatchSummary summary = RunBatch({}, out.path(), 4, &seen);
    EXPECT_EQ(summary.total, 0U);
    EXPECT_EQ(summary.converted, 0U);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].done, 0U);
}

TEST(BatchConversionTest, ProgressShowsCountRateAndTimeLeft) {
    struct Case {
        BatchProgress progress;
        std::vector<std::string> bar;  // pieces of the bar
        std::vector<std::string> line; // pieces of the plain line
    };
    const Case cases[] = {
        {{1000, 350, 0, 2.9},
         {"[", "350/1000", " 35%", "121/s", "0:05 left"},
         {"talvxml: 350 of 1000 components done", "121/s", "about 0:05 left"}},
        {{1000, 0, 0, 0.5},
         {"0/1000", "--:-- left"},
         {"0 of 1000 components done", "0:01 elapsed"}},
        {{10, 4, 2, 1.0}, {"4/10", "2 failed"}, {"4 of 10 components done (2 failed)"}},
        {{200000, 100000, 0, 3600}, {"100000/200000", "1:00:00 left"}, {"about 1:00:00 left"}},
        {{8, 8, 0, 65}, {"[########", "8/8", "100%", "1:05 total"}, {"8 of 8"}},
    };
    for (const Case& c : cases) {
        const std::string bar = talvxml::cli::FormatProgressBar(c.progress, 80);
        const std::string line = talvxml::cli::FormatProgressLine(c.progress);
        EXPECT_LE(bar.size(), 80U) << bar;
        for (const std::string& piece : c.bar) EXPECT_NE(bar.find(piece), std::string::npos) << bar;
        for (const std::string& piece : c.line)
            EXPECT_NE(line.find(piece), std::string::npos) << line;
    }
    EXPECT_LE(talvxml::cli::FormatProgressBar({1000, 350, 0, 2.9}, 40).size(), 40U);
}
