// Removing the temporary documents of an output folder: those a killed run left (the library's
// temporary documents and nothing else, however many entries the folder has, and never while a
// live writer holds the folder), and on a signal those this process holds open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Conversion.h"
#include "FaultSupport.h"
#include "TestSupport.h"
#include "system/TemporaryDocuments.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using talvxml::test::TempDir;
using talvxml::test::TemporaryFilesIn;
using talvxml::test::TemporaryName;

TEST(TemporaryDocumentsTest, RemovesTheTemporaryDocumentsOfAFolderAndNothingElse) {
    TempDir out;
    // Enough long names that the folder takes several reads of the entry buffer.
    const std::string padding(100, 'x');
    for (int i = 0; i < 300; ++i) {
        out.Write("part_" + padding + std::to_string(i) + ".shape3d");
        out.Write(TemporaryName(0xabcdef0000000000ULL + static_cast<unsigned>(i)));
    }
    // Near misses of the name stay: another program's files, or the user's.
    const char* keep[] = {"TALVXML.xml",
                          ".TALVXML.xml.tmp",
                          ".TALVXML.xml.0123456789abcde.tmp",
                          ".TALVXML.xml.0123456789ABCDEF.tmp",
                          ".TALVXML.xml.0123456789abcdef.tmp.old",
                          "TALVXML.xml.0123456789abcdef.tmp",
                          ".other.xml.0123456789abcdef.tmp"};
    for (const char* name : keep) out.Write(name);
    ASSERT_EQ(TemporaryFilesIn(out.path()).size(), 300U);
    talvxml::cli::RemoveStaleTemporaryDocuments(out.str().c_str());
    EXPECT_TRUE(TemporaryFilesIn(out.path()).empty());
    EXPECT_EQ(talvxml::test::EntriesOf(out.path()).size(), 300U + std::size(keep));
    talvxml::cli::RemoveStaleTemporaryDocuments(
        (out.path() / "no-such").string().c_str()); // nothing happens
}

#ifndef _WIN32

// A folder in which a live writer's document waits (ConvertFolder with a deferred commit holds
// the folder's shared lock) keeps every temporary document, the writer's and a killed run's, and
// is not taken away; once the document is committed, the killed run's goes, and then an empty
// folder goes too.
TEST(TemporaryDocumentsTest, AFolderThatALiveWriterHoldsIsLeftAlone) {
    TempDir in, out;
    in.Write("pump.product");
    in.Write("pump.csv", "\"UniqueID\";\"vq://P3\"\n");
    const fs::path left = out.Write(TemporaryName(7));
    talvxml::ConversionOptions deferred;
    deferred.deferCommit = true;
    talvxml::ConversionResult result = talvxml::ConvertFolder(in.str(), out.str(), deferred);
    ASSERT_EQ(result.status, 0) << result.reason;
    talvxml::cli::RemoveStaleTemporaryDocuments(out.str().c_str());
    EXPECT_EQ(TemporaryFilesIn(out.path()).size(), 2U);
    EXPECT_TRUE(fs::exists(result.pending.TemporaryPath()));
    ASSERT_EQ(result.pending.Commit(), 0);
    talvxml::cli::RemoveStaleTemporaryDocuments(out.str().c_str());
    EXPECT_FALSE(fs::exists(left));

    TempDir root;
    const fs::path made = root.Mkdir("made");
    const int holder = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_SH), 0);
    talvxml::cli::RemoveUnusedEmptyFolder(made.c_str());
    EXPECT_TRUE(fs::exists(made)) << "another writer holds it";
    close(holder);
    talvxml::cli::RemoveUnusedEmptyFolder(made.c_str());
    EXPECT_FALSE(fs::exists(made));
}

// On a signal, a folder that another live writer holds keeps that writer's temporary documents:
// only those this process holds open go. A folder that no other writer holds keeps none (the
// rest can only be a killed run's, or this process's own named in the instant before the signal).
TEST(TemporaryDocumentsTest, OnASignalOnlyThisProcesssOwnGo) {
    for (const bool otherWriter : {true, false}) {
        SCOPED_TRACE(otherWriter ? "another writer holds the folder" : "no other writer");
        TempDir out;
        const fs::path own = out.path() / TemporaryName(1);
        const fs::path others = out.Write(TemporaryName(2));
        const int holder = open(out.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        if (otherWriter) {
            ASSERT_EQ(flock(holder, LOCK_SH), 0);
        }
        const auto run = talvxml::test::RunInChild([&]() -> int {
            const int fd = open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) return 2;
            talvxml::cli::RemoveOwnTemporaryDocuments(out.str().c_str());
            return 0;
        });
        close(holder);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(fs::exists(own));
        EXPECT_EQ(fs::exists(others), otherWriter);
    }
}

#endif
