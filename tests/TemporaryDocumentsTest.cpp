// Removing what a killed run left in an output folder: the library's temporary documents, and
// nothing else, however many entries the folder has.
#include <gtest/gtest.h>

#include <string>

#include "FaultSupport.h"
#include "TestSupport.h"
#include "system/TemporaryDocuments.h"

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
    talvxml::cli::RemoveTemporaryDocuments(out.str().c_str());
    EXPECT_TRUE(TemporaryFilesIn(out.path()).empty());
    EXPECT_EQ(talvxml::test::EntriesOf(out.path()).size(), 300U + std::size(keep));
    talvxml::cli::RemoveTemporaryDocuments(
        (out.path() / "no-such").string().c_str()); // nothing happens
}
