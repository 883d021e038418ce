// --update: a document is up to date only when it is newer, to the nanosecond, than its folder
// and than every file of the folder that a conversion reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "ComponentFolder.h"
#include "TestSupport.h"
#include "batch/UpToDate.h"
#include "conversion/ComponentConversion.h"

namespace fs = std::filesystem;
using talvxml::test::TempDir;

namespace {

// Sets the modification time of `path` (not following a link) to `seconds` + `nanoseconds`.
void SetTime(const fs::path& path, time_t seconds, long nanoseconds = 0) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

constexpr time_t kOld = 1700000000;  // the component's files
constexpr time_t kMade = 1700000100; // the document

// The component folder `root`/pump: an assembly, a part and a metadata file, each of time kOld.
fs::path MakePump(const TempDir& root) {
    const fs::path in = talvxml::test::ComponentFolder().MakeIn(root.path() / "pump");
    for (const char* name : {"pump.product", "shaft.shape3d", "pump.csv"}) SetTime(in / name, kOld);
    return in;
}

} // namespace

TEST(UpToDateTest, TheDocumentMustBeNewerThanTheFolderAndEachFileItReads) {
    struct Case {
        const char* label;
        std::function<void(const fs::path& in, const fs::path& doc)> change;
        bool upToDate;
    };
    const Case cases[] = {
        {"nothing changed", [](const fs::path&, const fs::path&) {}, true},
        {"a part file changed",
         [](const fs::path& in, const fs::path&) { SetTime(in / "shaft.shape3d", kMade + 1); },
         false},
        {"one nanosecond later",
         [](const fs::path& in, const fs::path&) { SetTime(in / "pump.csv", kMade, 1); }, false},
        {"the same nanosecond",
         [](const fs::path& in, const fs::path&) { SetTime(in / "pump.csv", kMade); }, false},
        {"the folder changed (an entry added or removed)",
         [](const fs::path& in, const fs::path&) { SetTime(in, kMade + 1); }, false},
        {"a link put in place",
         [](const fs::path& in, const fs::path&) {
             SetTime(in / "link.shape3d", kMade + 1);
             SetTime(in, kOld);
         },
         false},
        {"the file a link names changed",
         [](const fs::path& in, const fs::path&) {
             SetTime(in.parent_path() / "elsewhere.shape3d", kMade + 1);
         },
         false},
        {"a sub-folder changed (never read)",
         [](const fs::path& in, const fs::path&) { SetTime(in / "drawings", kMade + 1); }, true},
        {"a broken link, old",
         [](const fs::path& in, const fs::path&) {
             fs::create_symlink("gone.shape3d", in / "broken.shape3d");
             SetTime(in / "broken.shape3d", kOld);
             SetTime(in, kOld);
         },
         true},
        {"no document", [](const fs::path&, const fs::path& doc) { fs::remove(doc); }, false},
        {"the document is a folder",
         [](const fs::path&, const fs::path& doc) {
             fs::remove(doc);
             fs::create_directory(doc);
             SetTime(doc, kMade);
         },
         false},
        {"no input folder", [](const fs::path& in, const fs::path&) { fs::remove_all(in); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir root;
        const fs::path in = MakePump(root);
        root.Mkdir("pump/drawings");
        root.Write("elsewhere.shape3d");
        fs::create_symlink(root.path() / "elsewhere.shape3d", in / "link.shape3d");
        const fs::path doc = root.Write("out/TALVXML.xml", "<?xml version=\"1.0\"?>\n<TALVXML/>\n");
        for (const char* name :
             {"pump.product", "shaft.shape3d", "pump.csv", "drawings", "link.shape3d"}) {
            SetTime(in / name, kOld);
        }
        SetTime(root.path() / "elsewhere.shape3d", kOld);
        SetTime(in, kOld);
        SetTime(doc, kMade);
        c.change(in, doc);
        EXPECT_EQ(talvxml::cli::DocumentIsUpToDate(in.string(), doc.string()), c.upToDate);
    }
}

TEST(UpToDateTest, AFolderNamedByALinkCountsWithTheLinksTimeAndTheDocumentInItsFolderDoesNot) {
    TempDir root;
    const fs::path in = root.Mkdir("pump");
    root.Write("pump/pump.product");
    // convert X X: the document beside it.
    const fs::path doc = root.Write("pump/TALVXML.xml", "<?xml version=\"1.0\"?>\n<TALVXML/>\n");
    fs::create_directory_symlink(in, root.path() / "current");
    SetTime(in / "pump.product", kOld);
    SetTime(in, kOld);
    SetTime(root.path() / "current", kOld);
    SetTime(doc, kMade);
    EXPECT_TRUE(talvxml::cli::DocumentIsUpToDate((root.path() / "current").string(), doc.string()));
    SetTime(root.path() / "current", kMade + 1); // the link now names another folder
    EXPECT_FALSE(
        talvxml::cli::DocumentIsUpToDate((root.path() / "current").string(), doc.string()));
}

// A file that does not begin as a document (empty, cut before its declaration, other text) is
// never up to date, however new it is.
TEST(UpToDateTest, AFileThatIsNoDocumentIsNeverUpToDate) {
    struct Case {
        const char* text;
        bool upToDate;
    };
    for (const Case& c :
         {Case{"", false}, Case{"not xml\n", false}, Case{"<?xm", false},
          Case{"<TALVXML/>\n", false}, Case{"<?xml version=\"1.0\"?>\n<TALVXML/>\n", true}}) {
        SCOPED_TRACE(c.text);
        TempDir root;
        const fs::path in = root.Mkdir("pump");
        root.Write("pump/pump.product");
        const fs::path doc = root.Write("out/TALVXML.xml", c.text);
        SetTime(in / "pump.product", kOld);
        SetTime(in, kOld);
        SetTime(doc, kMade);
        EXPECT_EQ(talvxml::cli::DocumentIsUpToDate(in.string(), doc.string()), c.upToDate);
    }
}

// A document that is a link (to another component's document, say) is no document of this
// component, however new what it names: the run replaces the link.
TEST(UpToDateTest, ADocumentThatIsALinkIsNeverUpToDate) {
    TempDir root;
    const fs::path in = root.Mkdir("pump");
    root.Write("pump/pump.product");
    const fs::path other = root.Write("valve/TALVXML.xml", "<?xml version=\"1.0\"?>\n<TALVXML/>\n");
    root.Mkdir("out");
    const fs::path doc = root.path() / "out" / "TALVXML.xml";
    fs::create_symlink(other, doc);
    SetTime(in / "pump.product", kOld);
    SetTime(in, kOld);
    SetTime(other, kMade);
    SetTime(doc, kMade);
    EXPECT_FALSE(talvxml::cli::DocumentIsUpToDate(in.string(), doc.string()));
}

// A component converted into itself (convert X X, or a batch whose OUTROOT is ROOT): the folder
// changed when the document was renamed into it, after the document's stamp; it is up to date
// while nothing changed the folder after that, and no longer once an entry is removed (which only
// the folder's time shows) or a file changed.
TEST(UpToDateTest, AComponentConvertedIntoItselfIsUpToDateUntilItsFolderChanges) {
    struct Case {
        const char* label;
        std::function<void(const fs::path& in)> change;
        bool upToDate;
    };
    const Case cases[] = {
        {"nothing changed", [](const fs::path&) {}, true},
        {"a part file removed", [](const fs::path& in) { fs::remove(in / "shaft.shape3d"); },
         false},
        {"a part file moved in with its old time",
         [](const fs::path& in) {
             const fs::path elsewhere = in.parent_path() / "bolt.shape3d";
             std::ofstream(elsewhere) << "old";
             SetTime(elsewhere, kOld);
             fs::rename(elsewhere, in / "bolt.shape3d");
         },
         false},
        {"the metadata rewritten",
         [](const fs::path& in) { std::ofstream(in / "pump.csv") << "x"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir root;
        const fs::path in = MakePump(root);
        const talvxml::cli::ComponentOutcome outcome =
            talvxml::cli::ConvertComponent(in.string(), in.string(), {});
        ASSERT_TRUE(outcome.converted) << outcome.failure;
        const std::string document = (in / "TALVXML.xml").string();
        EXPECT_TRUE(talvxml::cli::DocumentIsUpToDate(in.string(), document));
        // Later than the rename by more than the system's stamps of one rename lie apart.
        std::this_thread::sleep_for(talvxml::cli::kRenameSkew * 2);
        c.change(in);
        EXPECT_EQ(talvxml::cli::DocumentIsUpToDate(in.string(), document), c.upToDate);
    }
}
