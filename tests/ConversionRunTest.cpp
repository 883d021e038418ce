// The conversion run as a whole: the scan of the folder, the trace, the document's structure,
// and what the run returns and leaves behind when something fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Conversion.h"
#include "ConversionRun.h"
#include "DocumentFile.h"
#include "FaultSupport.h"
#include "MetadataReader.h"
#include "OXEStatus.h"
#include "PLMBasicFileUtilities.h"
#include "PlatformFaults.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using talvxml::test::Conversion;
using talvxml::test::Convert;
using talvxml::test::ReadFile;
using talvxml::test::TempDir;
using talvxml::test::XmlDocument;
using Lines = std::vector<std::string>;

std::string OutputFile(const fs::path& out) {
    return talvxml::test::Joined(talvxml::test::Utf8(out), "TALVXML.xml");
}
std::string OutputFile(const TempDir& out) {
    return OutputFile(out.path());
}

// The trace of a successful run: the scan's lines, then the output path and the final status.
Lines Trace(const Lines& foundLines, const fs::path& out) {
    Lines lines = foundLines;
    lines.push_back("outputFile " + OutputFile(out) + " ");
    lines.push_back("Finished building TALVXML 0 ");
    return lines;
}
Lines Trace(const Lines& foundLines, const TempDir& out) {
    return Trace(foundLines, out.path());
}

using talvxml::test::EntriesOf;
using talvxml::test::WriterFactoryGuard;

TEST(ConversionRun, EachKindOfEntryIsHandledInListOrder) {
    TempDir in, out;
    in.Write("housing.shape3d", "part");
    in.Write("notes.txt", "ignored");
    in.Write("pump.csv", "\"Name\";\"Pump P-100\"\n");
    in.Write("pump.product", "assembly");
    in.Write("shaft.shape3d", "part");
    in.Mkdir("sub.shape3d"); // a sub-folder is no entry

    const Conversion run = Convert(in.path(), out.path());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.trace, Trace({"File found housing.shape3d ", "File found notes.txt ",
                                "File found pump.csv ", "Metadata found pump.csv ",
                                "File found pump.product ", "File found shaft.shape3d "},
                               out));

    const XmlDocument doc(run.document);
    ASSERT_TRUE(doc.ok()) << doc.error();
    // Structure: a part, the assembly, a part; each part's Product is followed by its Rep3DAggr.
    EXPECT_EQ(doc.Values("/t:TALVXML/t:ProductStructure/*/@id"),
              (Lines{"ID_0", "ID_0_Rep3D", "ID_1", "ID_2", "ID_2_Rep3D"}));
    EXPECT_EQ(doc.Eval("string(/t:TALVXML/t:ProductStructure/@rootRefs)"), "ID_1");
    EXPECT_EQ(doc.Values("//t:Product[t:FileRef]/@id"), Lines{"ID_1"});
    EXPECT_EQ(doc.Values("//t:Product/t:Name"), (Lines{"housing", "Pump P-100", "shaft"}));
    // Files: one per structure entry, in the same order, after ProductStructure.
    EXPECT_EQ(doc.Values("/t:TALVXML/t:File/t:Name"),
              (Lines{"housing.shape3d", "pump.product", "shaft.shape3d"}));
    EXPECT_EQ(doc.Eval("count(/t:TALVXML/t:ProductStructure/following-sibling::t:File)"), "3");
}

// The names of a list, in list order.
Lines NamesOf(const OXEListValOXEUnicodeString& list) {
    Lines names;
    for (int i = 1; i <= list.Size(); ++i) names.emplace_back(list[i].View());
    return names;
}

// The scan keeps the structure files only, in list order, for the write; notes and metadata
// files are traced and dropped, with or without a sink for the trace.
TEST(ConversionRun, TheScanKeepsTheStructureFilesOnly) {
    TempDir in;
    for (const char* name :
         {"a_note.txt", "b.csv", "c.shape3d", "d.csv", "e.product", "f.txt", "g.shape3d"}) {
        in.Write(name, "\"Name\";\"x\"\n");
    }
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "no sink");
        std::optional<talvxml::test::TraceCapture> trace;
        if (traced) trace.emplace();
        TALVXMLBuilder builder;
        talvxml::detail::RunOptions options;
        options.scanOnly = true;
        talvxml::detail::ScanResult scan;
        talvxml::detail::WriteResult written;
        ASSERT_EQ(talvxml::detail::ConversionRun::Execute(builder, OXEUnicodeString(in.str()),
                                                          OXEUnicodeString(in.str()), options, scan,
                                                          written),
                  OXE_OK);
        EXPECT_EQ(NamesOf(scan.files), (Lines{"c.shape3d", "e.product", "g.shape3d"}));
        EXPECT_EQ(scan.productIndex, 2);
        EXPECT_EQ(std::string(scan.metadata.name.View()), "x");
        if (traced) {
            EXPECT_EQ(trace->lines().size(), 9U); // seven entries, two of them metadata files
        }
    }
}

// A run traces to the sink that is set when it starts, or not at all: a sink set while it runs
// (here by another thread, as the first metadata file is opened) gets none of its lines, rather
// than a trace with the lines of some entries missing.
TEST(ConversionRun, ASinkSetWhileARunGoesOnGetsNoneOfItsLines) {
    TempDir in, out;
    in.Write("a.csv", "\"Name\";\"Pump\"\n");
    in.Write("b_note.txt");
    in.Write("c.shape3d");
    std::optional<talvxml::test::TraceCapture> trace;
    {
        talvxml::test::MetadataFaultGuard faults([&trace](std::string_view) {
            if (!trace) std::thread([&trace] { trace.emplace(); }).join();
            return talvxml::faults::MetadataFault{};
        });
        TALVXMLBuilder builder;
        OXEUnicodeString input(in.str()), output(out.str());
        int unused1 = 0, unused2 = 0;
        EXPECT_EQ(builder.convertIntoTALVXML(input, output, unused1, unused2), 0);
    }
    ASSERT_TRUE(trace);
    EXPECT_EQ(trace->lines(), Lines{});
}

// fileCount is the number of structure entries: it numbers the File elements that the
// structure's FileRef texts name.
TEST(ConversionRun, FileRefsNameTheFileElementsOfTheSameEntries) {
    TempDir in, out;
    for (const char* name :
         {"a.txt", "b.csv", "c.shape3d", "d.txt", "e.product", "f.csv", "g.shape3d"}) {
        in.Write(name, "x");
    }
    const Conversion run = Convert(in.path(), out.path());
    ASSERT_EQ(run.status, 0);
    const XmlDocument doc(run.document);
    ASSERT_TRUE(doc.ok()) << doc.error();
    const Lines fileIds{"ID_File_3", "ID_File_4", "ID_File_5"}; // 3 structure entries, not 7
    EXPECT_EQ(doc.Values("/t:TALVXML/t:File/@id"), fileIds);
    // In list order: the Rep3DAggr of c, the assembly e, the Rep3DAggr of g; each FileRef names
    // the File of its own entry.
    EXPECT_EQ(doc.Values("//t:ProductStructure//t:FileRef"), fileIds);
    EXPECT_EQ(doc.Values("//t:ProductStructure/*[t:FileRef]/@id"),
              (Lines{"ID_0_Rep3D", "ID_1", "ID_2_Rep3D"}));
    EXPECT_EQ(doc.Values("/t:TALVXML/t:File/t:Name"),
              (Lines{"c.shape3d", "e.product", "g.shape3d"}));
}

TEST(ConversionRun, RemovableEntriesInARowAreAllHandled) {
    const struct {
        Lines entries;
        Lines structure; // the entries left, in order
    } cases[] = {
        {{"a.txt", "b.csv", "c.shape3d"}, {"c.shape3d"}},
        {{"a.csv", "b.txt", "c.csv", "d.txt", "e.shape3d"}, {"e.shape3d"}},
        {{"a.shape3d", "b.txt", "c.txt", "d.shape3d", "e.csv", "f.csv"},
         {"a.shape3d", "d.shape3d"}},
        {{"a.txt", "b.txt"}, {}},
        {{"a.csv", "b.csv", "c.csv"}, {}},
        {{"a.txt", "b.csv", "c.product", "d.txt", "e.csv"}, {"c.product"}},
        {{"csv", "txt", "uct", "xy"}, {"uct", "xy"}}, // names shorter than a suffix
    };
    for (const auto& c : cases) {
        TempDir in, out;
        Lines found;
        for (const std::string& name : c.entries) {
            in.Write(name, "\"Description\";\"from " + name + "\"\n");
            found.push_back("File found " + name + " ");
            if (name.size() >= 3 && name.substr(name.size() - 3) == "csv") {
                found.push_back("Metadata found " + name + " ");
            }
        }
        const Conversion run = Convert(in.path(), out.path());
        ASSERT_EQ(run.status, 0);
        Lines expectedTrace = Trace(found, out);
        for (const std::string& name : c.structure) {
            if (name.find('.') == std::string::npos) {
                // handleFile reports the name without an extension before the run finishes.
                expectedTrace.insert(expectedTrace.end() - 1,
                                     "ERROR no extension found in file " + name);
            }
        }
        EXPECT_EQ(run.trace, expectedTrace);
        const XmlDocument doc(run.document);
        ASSERT_TRUE(doc.ok()) << doc.error();
        Lines withExtension;
        for (const std::string& name : c.structure) {
            if (name.find('.') != std::string::npos) withExtension.push_back(name);
        }
        EXPECT_EQ(doc.Values("/t:TALVXML/t:File/t:Name"), withExtension);
        EXPECT_EQ(doc.Eval("count(//t:ProductStructure/t:Product)"),
                  std::to_string(c.structure.size()));
    }
}

// Names that are not UTF-8: traced with their own bytes, read through a path joined from them,
// and written to the document as the text they read as (Windows-1252).
TEST(ConversionRun, NamesThatAreNotUtf8AreTracedReadAndWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: Windows names are UTF-16, never bytes that are not UTF-8";
#else
    // Plain folders, then folders whose own names are not UTF-8 either.
    for (const std::string& prefix : {std::string(), std::string("\xE9")}) {
        SCOPED_TRACE(prefix.empty() ? "plain folders" : "folders named in Windows-1252");
        TempDir base;
        const fs::path in = base.Mkdir(prefix + "in");
        const fs::path out = base.Mkdir(prefix + "out");
        base.Write(prefix + "in/caf\xE9.csv", "\"Name\";\"Caf\xE9 pump\"\n");
        base.Write(prefix + "in/gro\xDF.product", "assembly");
        base.Write(prefix + "in/\xE9t\xE9.shape3d", "part");
        const Conversion run = Convert(in, out);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.trace, Trace({"File found caf\xE9.csv ", "Metadata found caf\xE9.csv ",
                                    "File found gro\xDF.product ", "File found \xE9t\xE9.shape3d "},
                                   out));
        const XmlDocument doc(run.document);
        ASSERT_TRUE(doc.ok()) << doc.error();
        EXPECT_EQ(doc.Values("//t:Product[t:FileRef]/t:Name"), Lines{"Caf\xC3\xA9 pump"});
        EXPECT_EQ(doc.Values("//t:Rep3DAggr/t:Name"), Lines{"\xC3\xA9t\xC3\xA9"});
        EXPECT_EQ(doc.Values("/t:TALVXML/t:File/t:Name"),
                  (Lines{"gro\xC3\x9F.product", "\xC3\xA9t\xC3\xA9.shape3d"}));
    }
#endif
}

TEST(ConversionRun, TheLaterOfTwoAssembliesIsTheRoot) {
    TempDir in, out;
    in.Write("base.product", "first assembly");
    in.Write("pump.product", "second assembly");
    in.Write("shaft.shape3d", "part");
    in.Write("pump.csv", "\"Name\";\"Pump P-100\"\n");
    const Conversion run = Convert(in.path(), out.path());
    ASSERT_EQ(run.status, 0);
    const XmlDocument doc(run.document);
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc.Eval("string(//t:ProductStructure/@rootRefs)"), "ID_1");
    EXPECT_EQ(doc.Values("//t:Product[t:FileRef]/@id"), Lines{"ID_1"});
    EXPECT_EQ(doc.Values("//t:Product[t:FileRef]/t:Name"), Lines{"Pump P-100"});
    // The earlier one is written as a part, named without its last eight characters.
    EXPECT_EQ(doc.Values("//t:Rep3DAggr/t:Name"), (Lines{"base", "shaft"}));
    EXPECT_EQ(doc.Values("//t:ProductStructure/*/@id"),
              (Lines{"ID_0", "ID_0_Rep3D", "ID_1", "ID_2", "ID_2_Rep3D"}));
    EXPECT_EQ(doc.Values("/t:TALVXML/t:File/t:Name"),
              (Lines{"base.product", "pump.product", "shaft.shape3d"}));
}

TEST(ConversionRun, WithoutAnAssemblyEveryEntryIsAPart) {
    TempDir in, out;
    in.Write("housing.shape3d");
    in.Write("shaft.shape3d");
    const Conversion run = Convert(in.path(), out.path());
    ASSERT_EQ(run.status, 0);
    const XmlDocument doc(run.document);
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc.Eval("string(//t:ProductStructure/@rootRefs)"), "ID_0");
    EXPECT_EQ(doc.Eval("count(//t:Product[t:FileRef])"), "0");
    EXPECT_EQ(doc.Values("//t:Rep3DAggr/t:Name"), (Lines{"housing", "shaft"}));
}

TEST(ConversionRun, AnEmptyFolderGivesAnEmptyStructure) {
    TempDir in, out;
    in.Mkdir("only-a-sub-folder");
    const Conversion run = Convert(in.path(), out.path());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.trace, Trace({}, out));
    const XmlDocument doc(run.document);
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc.Eval("count(/t:TALVXML/t:InfoHeader/t:Info)"), "4");
    EXPECT_EQ(doc.Eval("count(/t:TALVXML/t:ProductStructure)"), "1");
    EXPECT_EQ(doc.Eval("count(/t:TALVXML/t:ProductStructure/node())"), "0");
    EXPECT_EQ(doc.Eval("string(/t:TALVXML/t:ProductStructure/@rootRefs)"), "ID_0");
    EXPECT_EQ(doc.Eval("count(//t:File)"), "0");
}

TEST(ConversionRun, NeitherFolderStringIsChanged) {
    TempDir in, out;
    in.Write("pump.product");
    OXEUnicodeString input(in.str());
    OXEUnicodeString output(out.str());
    TALVXMLBuilder builder;
    int first = 11, second = 22;
    EXPECT_EQ(builder.convertIntoTALVXML(input, output, first, second), 0);
    EXPECT_EQ(input.View(), in.str());
    EXPECT_EQ(output.View(), out.str());
    EXPECT_EQ(first, 11);
    EXPECT_EQ(second, 22);
}

TEST(ConversionRun, AFolderThatCannotBeListedGivesANegativeStatusAndNoTrace) {
    TempDir dir, out;
    const fs::path file = dir.Write("plain.csv", "\"Name\";\"x\"\n");
    for (const fs::path& input : {dir.path() / "no-such-folder", file, fs::path()}) {
        SCOPED_TRACE(input.string());
        const Conversion run = Convert(input, out.path());
        EXPECT_LT(run.status, 0);
        EXPECT_EQ(run.trace, Lines{});
        EXPECT_TRUE(EntriesOf(out.path()).empty());
    }
}

TEST(ConversionRun, AMissingOutputFolderGivesANegativeStatusAndTheFinalLine) {
    TempDir in, parent;
    in.Write("pump.product");
    const fs::path missing = parent.path() / "missing";
    OXESetLastErrorText("");
    const Conversion run = Convert(in.path(), missing);
    EXPECT_LT(run.status, 0);
    EXPECT_EQ(run.trace,
              (Lines{"File found pump.product ", "outputFile " + OutputFile(missing) + " ",
                     "Finished building TALVXML " + std::to_string(run.status) + " "}));
    EXPECT_FALSE(fs::exists(missing)) << "the library creates no folder";
    EXPECT_NE(OXEGetLastErrorText().find(missing.string()), std::string::npos)
        << OXEGetLastErrorText();
}

// A writer on a real document file that fails on command: its Finish returns `finishStatus`
// instead of committing, or its `throwAt`-th StartElement raises the null-handle error.
class FaultyFileWriter final : public OXEXMLDocumentWriter {
public:
    FaultyFileWriter(std::unique_ptr<DocumentFile> file, long finishStatus, int throwAt)
        : file_(std::move(file)), xml_(*file_), finishStatus_(finishStatus), throwAt_(throwAt) {}
    long StartElement(const OXEUnicodeString& name, const OXEUnicodeString& r1,
                      const OXEUnicodeString& r2) override {
        if (++starts_ == throwAt_) ThrowErrorNullVar();
        return xml_.StartElement(name, r1, r2);
    }
    long AddAttribute(const OXEUnicodeString& name, const OXEUnicodeString& value,
                      const OXEUnicodeString& r1, const OXEUnicodeString& r2) override {
        return xml_.AddAttribute(name, value, r1, r2);
    }
    long WriteText(const OXEUnicodeString& text) override { return xml_.WriteText(text); }
    long EndElement() override { return xml_.EndElement(); }
    long Finish() override {
        const long status = xml_.Finish();
        if (status < 0) return status;
        return finishStatus_ < 0 ? finishStatus_ : file_->Commit();
    }

private:
    std::unique_ptr<DocumentFile> file_;
    XMLStreamWriter xml_;
    long finishStatus_;
    int throwAt_;
    int starts_ = 0;
};

PLMBasicFileUtilities::WriterFactory FaultyFactory(long finishStatus, int throwAt) {
    return [=](const OXEUnicodeString& path, OXEIXMLPPWriter_var& writer) -> long {
        std::unique_ptr<DocumentFile> file;
        const long status = DocumentFile::Create(path.ConvertToChar(), file);
        if (status < 0) return status;
        writer.Reset(std::make_unique<FaultyFileWriter>(std::move(file), finishStatus, throwAt));
        return OXE_OK;
    };
}

class ConversionRunFailure : public ::testing::Test {
protected:
    void SetUp() override {
        in.Write("pump.product");
        in.Write("shaft.shape3d");
        out.Write("TALVXML.xml", kOld);
    }
    // The old document is still there, and nothing else is.
    void ExpectOldDocumentOnly() {
        EXPECT_EQ(ReadFile(out.path() / "TALVXML.xml"), kOld);
        EXPECT_EQ(EntriesOf(out.path()), std::vector<std::string>{"TALVXML.xml"});
    }
    static constexpr const char* kOld = "<?xml version=\"1.0\"?>\n<TALVXML>earlier run</TALVXML>\n";
    TempDir in, out;
};

TEST_F(ConversionRunFailure, TheFaultWriterWithoutAFaultWritesTheUsualDocument) {
    WriterFactoryGuard guard(FaultyFactory(OXE_OK, 0));
    const Conversion run = Convert(in.path(), out.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(EntriesOf(out.path()), std::vector<std::string>{"TALVXML.xml"});
    const TempDir plainOut;
    PLMBasicFileUtilities::SetWriterFactory(nullptr);
    EXPECT_EQ(run.document, Convert(in.path(), plainOut.path()).document);
}

TEST_F(ConversionRunFailure, AFailingEndDocumentIsReturnedAndKeepsTheOldDocument) {
    WriterFactoryGuard guard(FaultyFactory(OXE_E_FINISH_DOCUMENT, 0));
    const Conversion run = Convert(in.path(), out.path());
    EXPECT_EQ(run.status, OXE_E_FINISH_DOCUMENT);
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back(),
              "Finished building TALVXML " + std::to_string(OXE_E_FINISH_DOCUMENT) + " ");
    ExpectOldDocumentOnly();
}

TEST_F(ConversionRunFailure, AFailingCreateWriterIsReturnedAndTraced) {
    WriterFactoryGuard guard([](const OXEUnicodeString&, OXEIXMLPPWriter_var&) -> long {
        return OXE_E_CREATE_DOCUMENT;
    });
    const Conversion run = Convert(in.path(), out.path());
    EXPECT_EQ(run.status, OXE_E_CREATE_DOCUMENT);
    EXPECT_EQ(run.trace,
              (Lines{"File found pump.product ", "File found shaft.shape3d ",
                     "outputFile " + OutputFile(out) + " ",
                     "Finished building TALVXML " + std::to_string(OXE_E_CREATE_DOCUMENT) + " "}));
    ExpectOldDocumentOnly();
}

TEST_F(ConversionRunFailure, AnEmptyHandleRaisesTheNullHandleErrorOutOfTheRun) {
    {
        WriterFactoryGuard guard(
            [](const OXEUnicodeString&, OXEIXMLPPWriter_var&) -> long { return OXE_OK; });
        TALVXMLBuilder builder;
        OXEUnicodeString input(in.str()), output(out.str());
        int unused1 = 0, unused2 = 0;
        EXPECT_THROW(builder.convertIntoTALVXML(input, output, unused1, unused2), OXENullVarError);
    }
    ExpectOldDocumentOnly();
    // Later runs are unaffected.
    EXPECT_EQ(Convert(in.path(), out.path()).status, 0);
}

TEST_F(ConversionRunFailure, TheNullHandleErrorMidDocumentRemovesTheTemporaryFile) {
    for (const int throwAt : {1, 2, 5, 9}) {
        SCOPED_TRACE("StartElement " + std::to_string(throwAt));
        WriterFactoryGuard guard(FaultyFactory(OXE_OK, throwAt));
        TALVXMLBuilder builder;
        OXEUnicodeString input(in.str()), output(out.str());
        int unused1 = 0, unused2 = 0;
        EXPECT_THROW(builder.convertIntoTALVXML(input, output, unused1, unused2), OXENullVarError);
        ExpectOldDocumentOnly();
    }
    // Without an earlier document the folder stays empty.
    const TempDir empty;
    WriterFactoryGuard guard(FaultyFactory(OXE_OK, 3));
    EXPECT_THROW(Convert(in.path(), empty.path()), OXENullVarError);
    EXPECT_TRUE(EntriesOf(empty.path()).empty());
}

} // namespace

// A folder converted into itself: the run leaves its own document and temporary files out of
// the listing, so a second run (also through another spelling of the folder) gives the same
// bytes as the first. In another output folder, a file named TALVXML.xml is a part like any.
TEST(ConversionRun, AFolderConvertedIntoItselfGivesTheSameDocumentAgain) {
    TempDir base;
    const fs::path in = base.Mkdir("pump");
    base.Write("pump/pump.product");
    base.Write("pump/shaft.shape3d");
    base.Write("pump/pump.csv", "\"UniqueID\";\"vq://K7\"\n");
#ifdef _WIN32
    // Windows: the same folder by another spelling (case, separators, a final one), as a
    // folder link needs a right that tests do not have; the identity decides, not the name.
    std::string spelled = talvxml::test::Utf8(base.path()) + "/PUMP/";
    std::replace(spelled.begin(), spelled.end(), '\\', '/');
    const fs::path alias = talvxml::test::PathFromUtf8(spelled);
#else
    fs::create_directory_symlink(in, base.path() / "alias");
    const fs::path alias = base.path() / "alias";
#endif
    const TempDir elsewhere;
    const std::string expected = Convert(in, elsewhere.path()).document;

    const Conversion first = Convert(in, in);
    ASSERT_EQ(first.status, 0);
    EXPECT_TRUE(first.document == expected);
    // A temporary file left by a run that was killed, and a run through another name of the
    // folder.
    base.Write("pump/.TALVXML.xml.0123456789abcdef.tmp", "<stale/>");
    const Conversion second = Convert(in, alias);
    ASSERT_EQ(second.status, 0);
    EXPECT_TRUE(second.document == expected);
    EXPECT_EQ(second.trace.front(), "File found pump.csv ");
    const talvxml::ConversionResult third = talvxml::ConvertFolder(in.string(), in.string());
    EXPECT_EQ(third.status, 0) << third.reason;
    EXPECT_TRUE(ReadFile(in / "TALVXML.xml") == expected);

    // Into another folder, the folder's TALVXML.xml is one more part file.
    const TempDir other;
    const Conversion into = Convert(in, other.path());
    EXPECT_EQ(XmlDocument(into.document).Values("/t:TALVXML/t:File/t:Name"),
              (Lines{".TALVXML.xml.0123456789abcdef.tmp", "TALVXML.xml", "pump.product",
                     "shaft.shape3d"}));
}
