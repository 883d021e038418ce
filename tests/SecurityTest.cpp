// What a hostile folder or output folder cannot make a conversion do: put text into a format,
// write through a planted name, or read and write outside the two folders it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DocumentFile.h"
#include "FaultSupport.h"
#include "MetadataReader.h"
#include "OXEStatus.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace talvxml::test;

// Entry names and metadata values are arguments of the trace formats, never formats: printf
// directives in them come out as they are.
TEST(Security, DirectivesInNamesAreTracedAsText) {
    TempDir in, out;
    const std::vector<std::string> names = {"%s%s%s%n.shape3d", "%x%x%x%x.product",
                                            "%1$s%999999d.csv", "%i"};
    for (const std::string& name : names) in.Write(name, "\"Name\";\"%n%s\"\n");
    const Conversion run = Convert(in.path(), out.path());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.trace, (std::vector<std::string>{
                             "File found %1$s%999999d.csv ",
                             "Metadata found %1$s%999999d.csv ",
                             "File found %i ",
                             "File found %s%s%s%n.shape3d ",
                             "File found %x%x%x%x.product ",
                             "outputFile " + Joined(out.str(), "TALVXML.xml") + " ",
                             "ERROR no extension found in file %i",
                             "Finished building TALVXML 0 ",
                         }));
    const XmlDocument doc(run.document);
    EXPECT_EQ(doc.Eval("string(//t:Product[t:FileRef]/t:Name)"), "%n%s");
}

// A name holds no folder separator, and a backslash is an ordinary character on POSIX: the
// metadata file read is the entry of that exact name, not a file in a sub-folder.
TEST(Security, MetadataPathsStayInTheInputFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: on Windows a backslash separates folders and no name holds one";
#else
    TempDir in, out;
    in.Write("pump.product");
    in.Write("sub\\meta.csv", "\"Name\";\"the entry itself\"\n");
    in.Write("sub/meta.csv", "\"Name\";\"a file in a sub-folder\"\n");
    const Conversion run = Convert(in.path(), out.path());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(XmlDocument(run.document).Eval("string(//t:Product[t:FileRef]/t:Name)"),
              "the entry itself");
#endif
}

// An empty folder string names no folder. Joined with the separator it would name the root
// folder ("/TALVXML.xml", "/pump.csv"), so both runs must fail before touching anything.
TEST(Security, EmptyFolderStringsNameNoFolder) {
    TempDir in, out;
    in.Write("pump.product");
    const bool rootDocumentBefore = fs::exists(fs::symlink_status("/TALVXML.xml"));

    OXESetLastErrorText("");
    Conversion run = Convert(in.path(), "");
    EXPECT_LT(run.status, 0);
    EXPECT_FALSE(OXEGetLastErrorText().empty());
    if (!rootDocumentBefore) {
        EXPECT_FALSE(fs::exists(fs::symlink_status("/TALVXML.xml")));
    }
    EXPECT_TRUE(TemporaryFilesIn("/").empty());

    run = Convert("", out.path());
    EXPECT_LT(run.status, 0);
    EXPECT_TRUE(run.trace.empty());
    EXPECT_TRUE(EntriesOf(out.path()).empty());
}

// A NUL in a folder string would cut the path the system is given at the NUL: "out\0/../x"
// would write into "out". Either folder string holding one fails before anything is read or
// written, and without a trace line.
TEST(Security, AFolderStringHoldingANulNamesNoFolder) {
    TempDir in, out;
    in.Write("pump.product");
    in.Write("pump.csv", "\"UniqueID\";\"vq://K7\"\n");
    const std::string cut("\0/../elsewhere", 14);
    for (const bool inInput : {true, false}) {
        SCOPED_TRACE(inInput ? "input folder" : "output folder");
        const std::string input = in.str() + (inInput ? cut : "");
        const std::string output = out.str() + (inInput ? "" : cut);
        TraceCapture trace;
        TALVXMLBuilder builder;
        OXEUnicodeString inFolder(input);
        OXEUnicodeString outFolder(output);
        int unused1 = 0, unused2 = 0;
        OXESetLastErrorText("");
        EXPECT_EQ(builder.convertIntoTALVXML(inFolder, outFolder, unused1, unused2),
                  OXE_E_INVALID_ARGUMENT);
        EXPECT_NE(OXEGetLastErrorText().find("\\0/../elsewhere' holds a NUL character"),
                  std::string::npos)
            << OXEGetLastErrorText();
        EXPECT_TRUE(trace.lines().empty());
        EXPECT_TRUE(EntriesOf(out.path()).empty());
    }
}

// The temporary file is made exclusively and never through a link: a name taken by a file or
// a planted link is passed over, and neither is touched. A forked child draws the same next
// temporary name as its parent, which makes the collision certain. The name is drawn when the
// document is created under it, or (written to an unnamed file) when the complete document
// gets it just before it is moved into place: Close draws it in both ways.
TEST(Security, TheTemporaryFileIsNeverAnExistingName) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: it forks a child that draws the parent's next name and plants a "
                    "symbolic link (CREATE_NEW gives the same guarantee on Windows)";
#else
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed until complete" : "named from the start");
        std::unique_ptr<NamedFilesGuard> named;
        if (!unnamed) named = std::make_unique<NamedFilesGuard>();
        for (const bool plantLink : {false, true}) {
            SCOPED_TRACE(plantLink ? "a planted link" : "a file of another writer");
            TempDir out, elsewhere;
            if (unnamed && !UnnamedFilesWorkIn(out.path())) continue;
            const fs::path victim = elsewhere.Write("victim", "must stay");
            const std::string finalPath = out.str() + "/TALVXML.xml";
            {
                std::unique_ptr<DocumentFile> first; // draws the parent's first name
                ASSERT_EQ(DocumentFile::Create(finalPath, first), 0);
                ASSERT_EQ(first->Close(), 0);
            }
            const ChildResult child = RunInChild([&]() -> int {
                std::unique_ptr<DocumentFile> file;
                if (DocumentFile::Create(finalPath, file) != 0) return 1;
                file->Write("child", 5);
                if (file->Close() != 0) return 3;
                const std::string taken = file->TemporaryPath();
                if (plantLink &&
                    (unlink(taken.c_str()) != 0 || symlink(victim.c_str(), taken.c_str()) != 0)) {
                    return 2;
                }
                std::printf("%s", taken.c_str());
                std::fflush(stdout);
                _exit(0); // leaves the name taken
            });
            ASSERT_EQ(child.exitCode, 0);
            const std::string taken = child.out;
            ASSERT_TRUE(talvxml::IsTemporaryDocumentName(fs::path(taken).filename().string()))
                << taken;

            std::unique_ptr<DocumentFile> file;
            ASSERT_EQ(DocumentFile::Create(finalPath, file), 0);
            const std::string document = "<?xml version=\"1.0\"?>\n<new/>\n";
            ASSERT_EQ(file->Write(document.data(), document.size()), 0);
            ASSERT_EQ(file->Commit(), 0);
            EXPECT_NE(file->TemporaryPath(), taken);
            EXPECT_EQ(fs::path(file->TemporaryPath()).parent_path(), out.path());

            EXPECT_EQ(ReadFile(out.path() / "TALVXML.xml"), document);
            EXPECT_EQ(ReadFile(victim), "must stay");
            if (plantLink) {
                EXPECT_EQ(fs::read_symlink(taken), victim);
            } else {
                EXPECT_EQ(ReadFile(taken), "child");
            }
        }
    }
#endif
}

} // namespace
