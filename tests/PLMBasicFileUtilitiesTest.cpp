// The file utilities: the line splitter, and the document's life cycle on real files.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "FaultSupport.h"
#include "OXEStatus.h"
#include "PLMBasicFileUtilities.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using talvxml::test::ReadFile;
using talvxml::test::TempDir;
using talvxml::test::XmlDocument;

// Splits at ";" and returns the pieces as UTF-8 std::strings, so that a whole list can be compared
// in one step. The status is checked with EXPECT because gtest's ASSERT macros need a function
// that returns void.
std::vector<std::string> Split(const std::string& text) {
    OXEListValOXEUnicodeString pieces;
    EXPECT_GE(PLMBasicFileUtilities::split(OXEUnicodeString(text), OXEUnicodeString(";"), pieces),
              0);
    std::vector<std::string> out;
    // The list counts from 1, so the loop runs up to and including Size().
    for (int i = 1; i <= pieces.Size(); ++i) out.emplace_back(pieces[i].View());
    return out;
}

// A text with n separators gives n + 1 pieces, empty ones included: "a;b;" has two separators and
// gives "a", "b" and "". A caller can therefore tell a line of exactly two fields by the number of
// pieces, and even the empty text gives one piece. Trimming and removing quotes are left to the
// caller.
TEST(PLMBasicFileUtilities, SplitKeepsEveryPieceUnchanged) {
    const struct {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"\"Name\";\"Pump\"", {"\"Name\"", "\"Pump\""}},
        {"\"Name\";", {"\"Name\"", ""}}, // empty pieces are kept
        {";\"Pump\"", {"", "\"Pump\""}},
        {"a;b;", {"a", "b", ""}}, // three pieces: the line is skipped
        {"a;b;c", {"a", "b", "c"}},
        {";", {"", ""}},
        {";;", {"", "", ""}},
        {"", {""}},
        {"no separator", {"no separator"}},
        {" \"Name\" ; \"a  b\" ", {" \"Name\" ", " \"a  b\" "}}, // blanks and quotes stay
        {"\"a;b\"", {"\"a", "b\""}},                             // quotes do not protect a ";"
        {"\t;\r", {"\t", "\r"}},
        {"\"Name\";\"Gr\xC3\xB6\xC3\x9F"
         "e\"",
         {"\"Name\"",
          "\"Gr\xC3\xB6\xC3\x9F"
          "e\""}},
        {"\"Name\";\"gro\xDF\"", {"\"Name\"", "\"gro\xC3\x9F\""}}, // Windows-1252 line
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text), c.pieces) << '"' << c.text << '"';
    }
}

// An empty separator marks no place to cut, so the call reports a negative status and does not
// return the text as one piece with success.
TEST(PLMBasicFileUtilities, SplitRefusesAnEmptySeparator) {
    OXEListValOXEUnicodeString pieces;
    EXPECT_LT(PLMBasicFileUtilities::split(OXEUnicodeString("a;b"), OXEUnicodeString(), pieces), 0);
}

using talvxml::test::EntriesOf;

// A small complete document through the handle.
void WriteDocument(OXEIXMLPPWriter_var& writer, const char* text) {
    const OXEUnicodeString none;
    // The starts and ends must balance, because endDocument fails while an element is open. Each
    // call writes a complete root element, so calling this twice on one writer gives two roots.
    writer->StartElement("TALVXML", none, none);
    writer->StartElement("Name", none, none);
    writer->WriteText(text);
    writer->EndElement();
    writer->EndElement();
}

// gtest makes a new fixture object for each test, so the tests do not see each other's folder or
// document.
class DocumentLifeCycle : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in the order of declaration, `target` is
    // built from `dir`, and `path` from `target`.
    TempDir dir;
    fs::path target = dir.path() / "TALVXML.xml";
    OXEUnicodeString path{target.string()};
};

// The order matters for callers: createWriter, the elements, endDocument, then release of the
// handle. Until endDocument succeeds, nothing is visible under the final name, so another program
// cannot read half a document.
TEST_F(DocumentLifeCycle, TheDocumentAppearsOnlyAfterEndDocument) {
    OXEIXMLPPWriter_var writer;
    ASSERT_GE(PLMBasicFileUtilities::createWriter(path, writer), 0);
    ASSERT_TRUE(writer);
    // The text is passed with a plain "&". The writer has to escape it, or the parse further down
    // would fail.
    WriteDocument(writer, "pump & shaft");
    EXPECT_FALSE(fs::exists(target));
    // While it is written the document has no name, where the file system allows; else one
    // temporary name.
    EXPECT_EQ(EntriesOf(dir.path()).size(),
              talvxml::test::UnnamedFilesWorkIn(dir.path()) ? 0U : 1U);

    EXPECT_EQ(PLMBasicFileUtilities::endDocument(writer), 0);
    // The handle is released before the folder is listed, so anything that the release itself adds
    // or leaves behind would be seen.
    writer.Reset();
    EXPECT_EQ(EntriesOf(dir.path()), std::vector<std::string>{"TALVXML.xml"});
    // symlink_status looks at the entry itself. A plain status call would follow a link and accept
    // one that points to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    const XmlDocument doc(ReadFile(target));
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc.Eval("string(/TALVXML/Name)"), "pump & shaft");
}

// The old document needs no removal by the caller, and the single entry at the end shows that
// neither a backup nor a temporary file remains.
TEST_F(DocumentLifeCycle, ANewDocumentReplacesAnOldOne) {
    dir.Write("TALVXML.xml", "old document");
    OXEIXMLPPWriter_var writer;
    ASSERT_GE(PLMBasicFileUtilities::createWriter(path, writer), 0);
    WriteDocument(writer, "new");
    ASSERT_EQ(PLMBasicFileUtilities::endDocument(writer), 0);
    writer.Reset();
    EXPECT_EQ(XmlDocument(ReadFile(target)).Eval("string(/TALVXML/Name)"), "new");
    EXPECT_EQ(EntriesOf(dir.path()), std::vector<std::string>{"TALVXML.xml"});
}

// Whatever goes wrong before a successful endDocument, the old document must stay byte for byte.
// Each case writes something different through the handle and then lets it go.
TEST_F(DocumentLifeCycle, AFailedRunLeavesTheOldDocumentAndNoTemporaryFile) {
    // The \x01 is not allowed in XML 1.0, so this text does not parse. The old file is compared as
    // bytes, and a writer that tried to read it would stumble.
    const std::string old = "<?xml version=\"1.0\"?>\n<TALVXML>old \x01 bytes</TALVXML>";
    const struct {
        const char* what;
        // A plain function pointer is enough, because the lambdas capture nothing and reach the
        // document only through the handle.
        void (*run)(OXEIXMLPPWriter_var& writer);
    } cases[] = {
        {"handle released without endDocument",
         [](OXEIXMLPPWriter_var& writer) { WriteDocument(writer, "lost"); }},
        {"nothing written, handle released", [](OXEIXMLPPWriter_var&) {}},
        {"endDocument with an element still open",
         [](OXEIXMLPPWriter_var& writer) {
             const OXEUnicodeString none;
             // Two elements are started and one is ended, so TALVXML is still open when
             // endDocument is called.
             writer->StartElement("TALVXML", none, none);
             writer->StartElement("ProductStructure", none, none);
             writer->EndElement();
             EXPECT_LT(PLMBasicFileUtilities::endDocument(writer), 0);
         }},
        {"endDocument with nothing written",
         [](OXEIXMLPPWriter_var& writer) {
             EXPECT_LT(PLMBasicFileUtilities::endDocument(writer), 0);
         }},
        {"endDocument after a second root element",
         [](OXEIXMLPPWriter_var& writer) {
             WriteDocument(writer, "first");
             // XML allows one root element. The second one is reported by endDocument at the
             // latest, whose negative status is what the case checks.
             WriteDocument(writer, "second");
             EXPECT_LT(PLMBasicFileUtilities::endDocument(writer), 0);
         }},
        {"an exception while writing",
         [](OXEIXMLPPWriter_var& writer) {
             try {
                 WriteDocument(writer, "half");
                 // The document is already complete when the exception comes, yet it must not
                 // appear: what counts is that endDocument was not reached, not how much was
                 // written.
                 ThrowErrorNullVar();
             } catch (const OXENullVarError&) {
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The old document is written again for each case, so damage done by one case does not
        // carry over to the next.
        dir.Write("TALVXML.xml", old);
        {
            // The inner block ends the handle's life before the checks, since its release is what
            // has to clear away the unfinished document.
            OXEIXMLPPWriter_var writer;
            ASSERT_GE(PLMBasicFileUtilities::createWriter(path, writer), 0);
            c.run(writer);
        }
        EXPECT_EQ(ReadFile(target), old);
        EXPECT_EQ(EntriesOf(dir.path()), std::vector<std::string>{"TALVXML.xml"});
    }
}

// The counterpart without an old document: a complete but unfinished run must leave the folder
// empty, not even a file of length zero.
TEST_F(DocumentLifeCycle, ANewDocumentIsNotMadeWhenNoneExisted) {
    {
        OXEIXMLPPWriter_var writer;
        ASSERT_GE(PLMBasicFileUtilities::createWriter(path, writer), 0);
        WriteDocument(writer, "lost");
    }
    EXPECT_TRUE(EntriesOf(dir.path()).empty());
}

// createWriter in `folder` fails: negative status, empty handle, the reason names the folder.
void ExpectCreateWriterFails(const fs::path& folder) {
    // The last error text outlives a call, so it is cleared first. Otherwise a reason left by an
    // earlier failure could satisfy the check below.
    OXESetLastErrorText("");
    OXEIXMLPPWriter_var writer;
    EXPECT_LT(PLMBasicFileUtilities::createWriter(
                  OXEUnicodeString((folder / "TALVXML.xml").string()), writer),
              0);
    EXPECT_FALSE(writer);
    EXPECT_NE(OXEGetLastErrorText().find(folder.string()), std::string::npos)
        << OXEGetLastErrorText();
}

TEST_F(DocumentLifeCycle, CreateWriterFailsWhenTheFolderIsMissingOrNoFolder) {
    const fs::path file = dir.Write("plain-file", "x");
    SCOPED_TRACE("missing folder");
    ExpectCreateWriterFails(dir.path() / "no-such-folder");
    EXPECT_FALSE(fs::exists(dir.path() / "no-such-folder")) << "the library creates no folder";
    SCOPED_TRACE("a file instead of a folder");
    // The path asked for is now "plain-file/TALVXML.xml", where the part that should be a folder
    // is a regular file. The content check after it shows that this file was not touched.
    ExpectCreateWriterFails(file);
    EXPECT_EQ(ReadFile(file), "x");
}

TEST_F(DocumentLifeCycle, CreateWriterFailsWhenTheFolderIsNotWritable) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: folder permissions (chmod) and giving up root's rights";
#else
    const fs::path readOnly = dir.Mkdir("read-only");
    // Mode 0555 lets the folder be listed and entered, but no entry can be created in it.
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    {
        // The object lives only for the inner block, so the listing after the block no longer runs
        // under it.
        const talvxml::test::ActAsNobody unprivileged; // root writes any folder
        if (!talvxml::test::ActAsNobody::PermissionsApply())
            GTEST_SKIP() << "cannot give up root's rights";
        ExpectCreateWriterFails(readOnly);
    }
    EXPECT_TRUE(EntriesOf(readOnly).empty());
#endif
}

// Opening the document's path for writing would follow the link and overwrite a file in another
// folder. The new document has to take the place of the link itself, so the file it pointed to
// keeps its content.
TEST_F(DocumentLifeCycle, ALinkNamedLikeTheDocumentIsReplacedNotWrittenThrough) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: a link on NTFS needs a right that tests do not have "
                    "(Win32FileSystemTest makes one where it can)";
#else
    TempDir elsewhere;
    const fs::path victim = elsewhere.Write("victim.xml", "must stay");
    fs::create_symlink(victim, target);
    OXEIXMLPPWriter_var writer;
    ASSERT_GE(PLMBasicFileUtilities::createWriter(path, writer), 0);
    WriteDocument(writer, "new");
    ASSERT_EQ(PLMBasicFileUtilities::endDocument(writer), 0);
    writer.Reset();
    EXPECT_EQ(ReadFile(victim), "must stay");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(XmlDocument(ReadFile(target)).Eval("string(/TALVXML/Name)"), "new");

    // A broken link of that name is replaced as well.
    fs::remove(target);
    // A link to a missing file is a case of its own, as fs::exists follows it and answers false.
    // Writing through it would create "not-there.xml" in the other folder.
    fs::create_symlink(elsewhere.path() / "not-there.xml", target);
    ASSERT_GE(PLMBasicFileUtilities::createWriter(path, writer), 0);
    WriteDocument(writer, "again");
    ASSERT_EQ(PLMBasicFileUtilities::endDocument(writer), 0);
    writer.Reset();
    EXPECT_FALSE(fs::exists(elsewhere.path() / "not-there.xml"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
#endif
}

// Both writers are open on one path at the same time, so each needs its own storage until it ends.
// They end in reverse order: "second" is put in place first and then replaced by "first". The last
// endDocument wins, and the result is one whole document.
TEST_F(DocumentLifeCycle, TwoWritersOnOnePathDoNotMix) {
    OXEIXMLPPWriter_var first, second;
    ASSERT_GE(PLMBasicFileUtilities::createWriter(path, first), 0);
    ASSERT_GE(PLMBasicFileUtilities::createWriter(path, second), 0);
    WriteDocument(first, "first");
    WriteDocument(second, "second");
    ASSERT_EQ(PLMBasicFileUtilities::endDocument(second), 0);
    ASSERT_EQ(PLMBasicFileUtilities::endDocument(first), 0);
    first.Reset();
    second.Reset();
    EXPECT_EQ(XmlDocument(ReadFile(target)).Eval("string(/TALVXML/Name)"), "first");
    EXPECT_EQ(EntriesOf(dir.path()), std::vector<std::string>{"TALVXML.xml"});
}

TEST(PLMBasicFileUtilities, EndDocumentOnAnEmptyHandleRaisesTheNullHandleError) {
    OXEIXMLPPWriter_var empty;
    EXPECT_THROW(PLMBasicFileUtilities::endDocument(empty), OXENullVarError);
    // The arrow on an empty handle raises the same error, so a forgotten check ends in an
    // exception that can be caught and not in a null access.
    EXPECT_THROW(empty->EndElement(), OXENullVarError);
}

} // namespace
