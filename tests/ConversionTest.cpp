// talvxml::ConvertFolder: the findings of the scan, a document held back when an importer would
// reject it, a document left pending for a later commit, and the same machinery as
// convertIntoTALVXML (also with a writer that a test puts in place).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Conversion.h"
#include "FaultSupport.h"
#include "OXEStatus.h"
#include "PLMBasicFileUtilities.h"
#include "TestSupport.h"
#include "TraceLog.h"

namespace {

namespace fs = std::filesystem;
using talvxml::ConversionOptions;
using talvxml::ConversionResult;
using talvxml::ConvertFolder;
using talvxml::Finding;
using talvxml::FindingKind;
using namespace talvxml::test;

constexpr const char* kEarlier = "<?xml version=\"1.0\"?>\n<earlier/>\n";
const std::string kUniqueId = "\"UniqueID\";\"vq://K7\"\n";

// A finding as a row spells it: its kind and its entry.
struct Expected {
    FindingKind kind;
    std::string entry;
    bool operator==(const Expected&) const = default;
};

void PrintTo(const Expected& e, std::ostream* out) {
    *out << "{kind " << static_cast<int>(e.kind) << ", entry '" << e.entry << "'}";
}

std::vector<Expected> KindsAndEntries(const std::vector<Finding>& findings) {
    std::vector<Expected> found;
    for (const Finding& f : findings) found.push_back({f.kind, f.entry});
    return found;
}

struct FindingCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files; // name, content
    std::vector<Expected> findings;
};

// Each kind of finding, from a folder that shows it, and what the default run then does.
TEST(ConvertFolder, ReportsWhatTheScanFindsAndWritesNoDocumentAnImporterRejects) {
    const FindingCase cases[] = {
        {"a sound component", {{"pump.product", ""}, {"pump.csv", kUniqueId}}, {}},
        {"names without extension, in list order",
         {{".DS_Store", ""}, {"Makefile", ""}, {"pump.product", ""}, {"m.csv", kUniqueId}},
         {{FindingKind::kNoExtension, ".DS_Store"}, {FindingKind::kNoExtension, "Makefile"}}},
        {"an assembly name without a dot",
         {{"assemblyproduct", ""}, {"m.csv", kUniqueId}},
         {{FindingKind::kNoExtension, "assemblyproduct"}}},
        {"an empty folder",
         {},
         {{FindingKind::kNoStructureFile, ""}, {FindingKind::kNoUniqueId, ""}}},
        {"only notes and metadata",
         {{"notes.txt", ""}, {"m.csv", kUniqueId}},
         {{FindingKind::kNoStructureFile, ""}}},
        {"a control character in the UniqueID",
         {{"pump.product", ""}, {"a.csv", kUniqueId}, {"b.csv", "\"UniqueID\";\"vq://K\x01\"\n"}},
         {{FindingKind::kUncarriableText, "b.csv"}}},
        {"U+FFFE in the Name of the assembly",
         {{"pump.product", ""}, {"m.csv", kUniqueId + "\"Name\";\"P\xEF\xBF\xBE\"\n"}},
         {{FindingKind::kUncarriableText, "m.csv"}}},
        {"a NUL in the Description",
         {{"s.shape3d", ""}, {"m.csv", kUniqueId + std::string("\"Description\";\"a\0b\"\n", 20)}},
         {{FindingKind::kUncarriableText, "m.csv"}}},
        {"a Name that no Product carries (no assembly)",
         {{"s.shape3d", ""}, {"m.csv", kUniqueId + "\"Name\";\"\x02\"\n"}},
         {}},
        {"the later metadata file's clean UniqueID decides",
         {{"pump.product", ""}, {"a.csv", "\"UniqueID\";\"\x1b\"\n"}, {"b.csv", kUniqueId}},
         {}},
#ifdef _WIN32
        // Windows names hold no control characters, no line feed and no bytes: U+FFFE stands
        // for what XML cannot carry, and only the metadata carries the rest.
        {"a character XML cannot carry in a name",
         {{"pump.product", ""}, {"m.csv", kUniqueId}, {"s\xEF\xBF\xBE.shape3d", ""}},
         {{FindingKind::kUncarriableText, "s\xEF\xBF\xBE.shape3d"}}},
        {"tab, carriage return and bytes that are not UTF-8 are carried",
         {{"pump.product", ""},
          {"m.csv", "\"UniqueID\";\"vq://\tK\xE9\"\n\"Description\";\"a\rb\"\n"}},
         {}},
#else
        {"control characters in names",
         {{"pump.product", ""}, {"m.csv", kUniqueId}, {"s\x01.shape3d", ""}, {"t\x7f.shape3d", ""}},
         {{FindingKind::kUncarriableText, "s\x01.shape3d"}}},
        {"tab, line feed, carriage return and metadata bytes that are not UTF-8 are carried",
         {{"pump.product", ""},
          {"m.csv", "\"UniqueID\";\"vq://\tK\xE9\"\n\"Description\";\"a\rb\"\n"},
          {"l\nf.shape3d", ""}},
         {}},
        {"names that are not UTF-8 (an encoded surrogate, Latin-1)",
         {{"pump.product", ""},
          {"m.csv", kUniqueId},
          {"\xED\xA0\x80.shape3d", ""},
          {"\xE9.shape3d", ""}},
         {{FindingKind::kNameNotUtf8, "\xE9.shape3d"},
          {FindingKind::kNameNotUtf8, "\xED\xA0\x80.shape3d"}}},
        {"a UniqueID holding \"Vostr_\" is carried: the checker reads it back every way",
         {{"pump.product", ""}, {"a.csv", kUniqueId}, {"b.csv", "\"UniqueID\";\"vq://Vostr_K\"\n"}},
         {}},
#endif
        {"no UniqueID: a warning only",
         {{"pump.product", ""}, {"m.csv", "\"Name\";\"P\"\n"}},
         {{FindingKind::kNoUniqueId, ""}}},
        // The part name is the file name without its last eight characters (not bytes).
        {"part files of eight characters or fewer get an empty part name: a warning",
         {{"pump.product", ""},
          {"m.csv", kUniqueId},
          {"bolt.stp", ""},
          {"nut.igs", ""},
          {"b\xC3\xB6lt.stp", ""},
          {"bolts.stp", ""}},
         {{FindingKind::kEmptyPartName, "bolt.stp"},
          {FindingKind::kEmptyPartName, "b\xC3\xB6lt.stp"},
          {FindingKind::kEmptyPartName, "nut.igs"}}},
        {"an earlier assembly is written as a part: its part name counts, the root's does not",
         {{"ab.uct", ""}, {"m.csv", kUniqueId}, {"zz.uct", ""}, {"axle.shape3d", ""}},
         {{FindingKind::kEmptyPartName, "ab.uct"}}},
        {"a name without extension is refused for that alone",
         {{"pump.product", ""}, {"m.csv", kUniqueId}, {"README", ""}},
         {{FindingKind::kNoExtension, "README"}}},
    };
    for (const FindingCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir in, out;
        for (const auto& [name, content] : c.files) in.Write(name, content);
        out.Write("TALVXML.xml", kEarlier);

        const ConversionResult result = ConvertFolder(in.str(), out.str());
        EXPECT_EQ(KindsAndEntries(result.findings), c.findings);
        bool cause = false;
        for (const Finding& f : result.findings) {
            EXPECT_EQ(f.cause, talvxml::IsCause(f.kind));
            EXPECT_FALSE(f.message.empty());
            EXPECT_EQ(f.message.find('\n'), std::string::npos);
            if (!f.entry.empty()) {
                EXPECT_NE(f.message.find("'" + f.entry + "'"), std::string::npos) << f.message;
            }
            cause = cause || f.cause;
        }
        EXPECT_EQ(result.documentPath, Joined(out.str(), "TALVXML.xml"));
        if (cause) {
            // Not written: the earlier document stays, and no temporary file was made.
            EXPECT_EQ(result.status, OXE_E_REJECTED);
            EXPECT_NE(result.reason.find(in.str()), std::string::npos) << result.reason;
            EXPECT_EQ(ReadFile(out.path() / "TALVXML.xml"), kEarlier);
        } else {
            EXPECT_EQ(result.status, 0) << result.reason;
            EXPECT_TRUE(VerifyErrors(ReadFile(out.path() / "TALVXML.xml"), in.str()).empty());
        }
        EXPECT_EQ(EntriesOf(out.path()), std::vector<std::string>{"TALVXML.xml"});
        EXPECT_FALSE(result.pending.HoldsDocument());

        // The document as the builder writes it: the same bytes when the findings are accepted.
        TempDir plain, kept;
        const Conversion builder = Convert(in.path(), plain.path());
        ASSERT_EQ(builder.status, 0);
        ConversionOptions keep;
        keep.keepRejected = true;
        const ConversionResult keptResult = ConvertFolder(in.str(), kept.str(), keep);
        EXPECT_EQ(keptResult.status, 0);
        EXPECT_EQ(KindsAndEntries(keptResult.findings), c.findings);
        EXPECT_TRUE(ReadFile(kept.path() / "TALVXML.xml") == builder.document);
        if (!cause) {
            EXPECT_TRUE(ReadFile(out.path() / "TALVXML.xml") == builder.document);
        }
    }
}

// A metadata file passed over because it cannot be opened for a reason of the file: written
// without it, as the builder writes it; its permissions forbidding it is a warning that names it.
TEST(ConvertFolder, AMetadataFileItsPermissionsForbidIsPassedOverWithAWarning) {
    const struct {
        const char* what;
        int openError;
        std::vector<Expected> findings;
    } cases[] = {
        {"permission denied",
         EACCES,
         {{FindingKind::kMetadataUnreadable, "a.csv"}, {FindingKind::kNoUniqueId, ""}}},
        {"operation not permitted",
         EPERM,
         {{FindingKind::kMetadataUnreadable, "a.csv"}, {FindingKind::kNoUniqueId, ""}}},
        {"gone since the listing: no file of the folder any more",
         ENOENT,
         {{FindingKind::kNoUniqueId, ""}}},
        {"a link loop", ELOOP, {{FindingKind::kNoUniqueId, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir in;
        in.Write("pump.product");
        in.Write("a.csv", kUniqueId);
        const int openError = c.openError;
        const talvxml::test::MetadataFaultGuard faults([openError](std::string_view path) {
            talvxml::faults::MetadataFault fault;
            if (path.ends_with("a.csv")) fault.openError = openError;
            return fault;
        });
        for (const bool strict : {false, true}) {
            SCOPED_TRACE(strict ? "strict" : "default");
            TempDir out;
            ConversionOptions options;
            options.strict = strict;
            const ConversionResult result = ConvertFolder(in.str(), out.str(), options);
            EXPECT_EQ(KindsAndEntries(result.findings), c.findings);
            EXPECT_EQ(result.status, strict ? long{OXE_E_REJECTED} : 0L) << result.reason;
            EXPECT_EQ(result.CauseCount(), 0U);
            if (c.findings.size() > 1) {
                EXPECT_EQ(result.findings[0].message,
                          std::string("cannot read metadata file 'a.csv': ") +
                              std::strerror(openError) + "; a document leaves out what it holds");
            }
            if (strict) continue;
            const Conversion builder = Convert(in.path(), TempDir().path());
            ASSERT_EQ(builder.status, 0);
            EXPECT_TRUE(ReadFile(out.path() / "TALVXML.xml") == builder.document);
        }
    }
}

TEST(ConvertFolder, StrictHoldsBackADocumentWithWarnings) {
    TempDir in, out;
    in.Write("pump.product");
    out.Write("TALVXML.xml", kEarlier);
    ConversionOptions strict;
    strict.strict = true;
    const ConversionResult result = ConvertFolder(in.str(), out.str(), strict);
    EXPECT_EQ(result.status, OXE_E_REJECTED);
    EXPECT_EQ(KindsAndEntries(result.findings),
              (std::vector<Expected>{{FindingKind::kNoUniqueId, ""}}));
    EXPECT_EQ(ReadFile(out.path() / "TALVXML.xml"), kEarlier);
    // keepRejected writes it whatever it has.
    strict.keepRejected = true;
    EXPECT_EQ(ConvertFolder(in.str(), out.str(), strict).status, 0);
    EXPECT_NE(ReadFile(out.path() / "TALVXML.xml"), kEarlier);
}

// A folder of many names without extension: a hundred are listed, the rest counted.
TEST(ConvertFolder, ListsAHundredFindingsOfAKindAndCountsTheRest) {
    TempDir in, out;
    for (int i = 0; i < 250; ++i) in.Write("n" + std::to_string(1000 + i));
    in.Write("m.csv", kUniqueId);
    const ConversionResult result = ConvertFolder(in.str(), out.str());
    EXPECT_EQ(result.status, OXE_E_REJECTED);
    ASSERT_EQ(result.findings.size(), talvxml::kMostFindingsOfAKind + 1);
    EXPECT_EQ(result.findings.front().entry, "n1000");
    EXPECT_EQ(result.findings[99].entry, "n1099");
    EXPECT_EQ(result.findings.back().entry, "");
    EXPECT_EQ(result.findings.back().kind, FindingKind::kNoExtension);
    EXPECT_EQ(result.findings.back().message, "150 more structure files have no extension");
    EXPECT_EQ(result.CauseCount(), 101u);
    EXPECT_EQ(result.WarningCount(), 0u);
}

// The document of a deferred commit: complete under its temporary name, not flushed, in place
// only once committed; removed when the pending document goes without a commit.
// FlushFileSystem flushes the file system of `path`, or, where the system cannot or will not,
// fails and says why.
void ExpectFileSystemFlushed(const std::string& path) {
    const long status = talvxml::FlushFileSystem(path);
#ifdef _WIN32
    // A volume is flushed for administrators only; Wine flushes none.
    if (UnderWine() || !RunsAsAdministrator()) {
        EXPECT_EQ(status, OXE_E_FINISH_DOCUMENT);
        EXPECT_NE(OXEGetLastErrorText().find("cannot flush file system of '" + path + "'"),
                  std::string::npos)
            << OXEGetLastErrorText();
        if (!UnderWine()) {
            EXPECT_NE(OXEGetLastErrorText().find("flush each document instead"), std::string::npos)
                << OXEGetLastErrorText();
        }
        return;
    }
#endif
    EXPECT_EQ(status, 0) << OXEGetLastErrorText();
}

TEST(ConvertFolder, ADeferredCommitLeavesTheDocumentPending) {
    TempDir in, out, reference;
    in.Write("pump.product");
    in.Write("shaft.shape3d");
    in.Write("pump.csv", kUniqueId);
    out.Write("TALVXML.xml", kEarlier);
    const std::string expected = Convert(in.path(), reference.path()).document;
    ConversionOptions deferred;
    deferred.deferCommit = true;

    for (const char* ending : {"commit", "discard", "destroy", "commit after the flushes"}) {
        SCOPED_TRACE(ending);
        ConversionResult result = ConvertFolder(in.str(), out.str(), deferred);
        ASSERT_EQ(result.status, 0) << result.reason;
        ASSERT_TRUE(result.pending.HoldsDocument());
        const std::string temporary = result.pending.TemporaryPath();
        EXPECT_TRUE(talvxml::IsTemporaryDocumentName(fs::path(temporary).filename().string()))
            << temporary;
        EXPECT_EQ(result.pending.FinalPath(), Joined(out.str(), "TALVXML.xml"));
        EXPECT_EQ(result.pending.Folder(), out.str());
        EXPECT_TRUE(ReadFile(temporary) == expected);
        EXPECT_EQ(ReadFile(out.path() / "TALVXML.xml"), kEarlier);

        const std::string which = ending;
        if (which == "commit") {
            EXPECT_EQ(result.pending.Commit(), 0);
        } else if (which == "commit after the flushes") {
            EXPECT_EQ(result.pending.Flush(), 0);
            ExpectFileSystemFlushed(out.str());
            EXPECT_EQ(result.pending.Commit(), 0);
            EXPECT_EQ(talvxml::FlushFolder(out.str()), 0);
        } else if (which == "discard") {
            result.pending.Discard();
        } else {
            talvxml::PendingDocument gone = std::move(result.pending);
        }
        EXPECT_FALSE(result.pending.HoldsDocument());
        if (which.rfind("commit", 0) == 0) {
            EXPECT_EQ(result.pending.Folder(), out.str()) << "kept to flush the folder";
        }
        EXPECT_TRUE(TemporaryFilesIn(out.path()).empty());
        const bool committed = which.rfind("commit", 0) == 0;
        EXPECT_TRUE(ReadFile(out.path() / "TALVXML.xml") == (committed ? expected : kEarlier));
        out.Write("TALVXML.xml", kEarlier);
    }
    EXPECT_NE(talvxml::FlushFolder(out.str() + "/missing"), 0);
}

TEST(ConvertFolder, WorksWithTheWriterATestPutsInPlace) {
    TempDir in, out, reference;
    in.Write("pump.product");
    in.Write("pump.csv", kUniqueId);
    const std::string expected = Convert(in.path(), reference.path()).document;
    // The writer itself on a string: a document writer without a file.
    StringXMLSink sink;
    int created = 0;
    WriterFactoryGuard guard([&](const OXEUnicodeString&, OXEIXMLPPWriter_var& writer) -> long {
        ++created;
        writer.Reset(std::make_unique<XMLStreamWriter>(sink));
        return OXE_OK;
    });
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "committed");
        sink.text.clear();
        ConversionOptions options;
        options.deferCommit = deferred;
        const ConversionResult result = ConvertFolder(in.str(), out.str(), options);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(sink.text == expected);
        EXPECT_FALSE(result.pending.HoldsDocument()) << "the writer finished its document itself";
    }
    // A rejected document: no writer is made at all.
    in.Write("README");
    EXPECT_EQ(ConvertFolder(in.str(), out.str()).status, OXE_E_REJECTED);
    EXPECT_EQ(created, 2);
    EXPECT_TRUE(EntriesOf(out.path()).empty());
}

// A folder converted into itself: its own document is no change of the folder, both where the
// document is unnamed until complete and where it is named from the start; nor is another run's
// document, or a file that came and went again. A part that comes is a change.
TEST(ConvertFolder, AFolderConvertedIntoItselfIsNoChangeOfIt) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named from the start" : "unnamed until complete");
        std::unique_ptr<NamedFilesGuard> guard;
        if (named) guard = std::make_unique<NamedFilesGuard>();
        TempDir in;
        in.Write("pump.product");
        in.Write("pump.csv", kUniqueId);
        const ConversionResult first = ConvertFolder(in.str(), in.str());
        ASSERT_EQ(first.status, 0) << first.reason;
        const std::string document = ReadFile(in.path() / "TALVXML.xml");
        const ConversionResult second = ConvertFolder(in.str(), in.str());
        ASSERT_EQ(second.status, 0) << second.reason;
        EXPECT_TRUE(ReadFile(in.path() / "TALVXML.xml") == document);
    }
    // While it runs: another run's document put in place, a file that comes and goes, a part
    // that comes.
    const struct {
        const char* what;
        std::function<void(const TempDir& in)> change;
        long status;
    } changes[] = {
        {"another run's document",
         [](const TempDir& in) {
             in.Write(".TALVXML.xml.0123456789abcdef.tmp", "<other/>");
             fs::rename(in.path() / ".TALVXML.xml.0123456789abcdef.tmp", in.path() / "TALVXML.xml");
         },
         OXE_OK},
        {"a file that comes and goes",
         [](const TempDir& in) { fs::remove(in.Write("brief.shape3d")); }, OXE_OK},
        {"a part that comes", [](const TempDir& in) { in.Write("late.shape3d"); },
         OXE_E_FOLDER_CHANGED},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        TempDir in;
        in.Write("pump.product");
        in.Write("pump.csv", kUniqueId);
        TraceLog::SetSink([&](std::string_view line) {
            if (line.starts_with("outputFile ")) c.change(in);
        });
        const ConversionResult result = ConvertFolder(in.str(), in.str());
        TraceLog::SetSink(nullptr);
        EXPECT_EQ(result.status, c.status) << result.reason;
        if (c.status == OXE_OK) {
            EXPECT_EQ(VerifyFileErrors(in.path() / "TALVXML.xml", in.str()), "");
        }
    }
}

// What throws inside the run becomes a status: here the null-handle error of a factory that
// leaves the handle empty.
TEST(ConvertFolder, NeverThrows) {
    TempDir in, out;
    in.Write("pump.product");
    in.Write("pump.csv", kUniqueId);
    WriterFactoryGuard guard(
        [](const OXEUnicodeString&, OXEIXMLPPWriter_var&) -> long { return OXE_OK; });
    const ConversionResult result = ConvertFolder(in.str(), out.str());
    EXPECT_EQ(result.status, OXE_E_STOPPED);
    EXPECT_EQ(result.reason, "conversion of '" + in.str() + "' stopped: writer handle is empty");
    EXPECT_EQ(OXEGetLastErrorText(), result.reason);
    EXPECT_TRUE(EntriesOf(out.path()).empty());
}

// No memory left is said in words, not as the name of an exception type.
TEST(ConvertFolder, NoMemoryLeftIsSaidSo) {
    TempDir in, out;
    in.Write("pump.product");
    in.Write("pump.csv", kUniqueId);
    WriterFactoryGuard guard(
        [](const OXEUnicodeString&, OXEIXMLPPWriter_var&) -> long { throw std::bad_alloc(); });
    const ConversionResult result = ConvertFolder(in.str(), out.str());
    EXPECT_EQ(result.status, OXE_E_STOPPED);
    EXPECT_EQ(result.reason, "conversion of '" + in.str() + "' stopped: no memory left");
}

} // namespace
