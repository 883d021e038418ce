// Which folders make a batch: a catalog folder's sub-folders, or the entries of a list in lines
// or NUL-separated; and which folders a list can carry back (the failed list).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "batch/CatalogListing.h"

namespace fs = std::filesystem;
using talvxml::cli::BatchComponent;
using talvxml::cli::CannotBeListed;
using talvxml::cli::ListFormat;
using talvxml::cli::PutListEntry;
using talvxml::cli::ReadComponentList;
using talvxml::cli::StringSink;
using talvxml::test::TempDir;

namespace {

// The names keep the order of the components, so comparing the result with an expected vector
// checks order and count as well as text.
std::vector<std::string> Names(const std::vector<BatchComponent>& components) {
    std::vector<std::string> names;
    for (const BatchComponent& c : components) names.push_back(c.name);
    return names;
}

// These are the folders as the list wrote them: "b/gearbox/" keeps its closing slash here while
// Names gives "gearbox".
std::vector<std::string> Inputs(const std::vector<BatchComponent>& components) {
    std::vector<std::string> inputs;
    for (const BatchComponent& c : components) inputs.push_back(c.input);
    return inputs;
}

} // namespace

// The folders are made in another order than the expected one, so the listing cannot pass by
// returning them as they were created.
TEST(CatalogListingTest, ListsTheSubFoldersOfRootInNameOrderWithoutFiles) {
    TempDir root;
    root.Mkdir("gearbox");
    root.Mkdir("pump");
    root.Mkdir("Axle");
    root.Write("loose.product"); // a file at the top is no component
    std::vector<std::string> expected = {"Axle", "gearbox", "pump"};
#ifndef _WIN32 // a folder link on NTFS needs a right that tests do not have
    // A link to a folder counts as a component under the link's own name. "pump-link" sorts after
    // "pump", so appending it keeps the expected names in order.
    fs::create_directory_symlink(root.path() / "pump", root.path() / "pump-link");
    expected.push_back("pump-link");
#endif

    std::vector<BatchComponent> components;
    EXPECT_EQ(talvxml::cli::ListComponents(root.str(), components), "");
    EXPECT_EQ(Names(components), expected);
    // Index 1 is "gearbox" in the sorted result; its input is the root joined with the name, not
    // the bare name.
    EXPECT_EQ(components[1].input, talvxml::test::Joined(root.str(), "gearbox"));

    std::vector<BatchComponent> none;
    EXPECT_NE(talvxml::cli::ListComponents(talvxml::test::Joined(root.str(), "missing"), none)
                  .find("cannot list folder"),
              std::string::npos);
}

TEST(CatalogListingTest, ReadsTheListOrSaysWhatIsWrongWithIt) {
    using namespace std::string_literals;
    // An empty `error` means the list must be read and both vectors match; otherwise only the
    // message is checked, and the row leaves the vectors empty.
    struct Case {
        ListFormat format;
        std::string content;
        std::vector<std::string> names; // expected when `error` is empty
        std::vector<std::string> inputs;
        const char* error;
    };
    const ListFormat lines = ListFormat::kLines;
    const ListFormat nul = ListFormat::kNul;
    // Two entries clash when their last parts are equal, whatever comes before: "a/pump" and
    // "c/pump" both give "pump". Positions in messages count from 1. The NUL rows need the `s`
    // suffix, since a plain literal would end at its first NUL. An octal digit placed right after
    // "\0" would become part of that escape.
    const Case cases[] = {
        {lines, "a/pump\nb/gearbox/\n", {"pump", "gearbox"}, {"a/pump", "b/gearbox/"}, ""},
        {lines, "\n# shipped in May\n/abs/pump\r\n\n", {"pump"}, {"/abs/pump"}, ""},
        {lines, "a/pump", {"pump"}, {"a/pump"}, ""}, // no newline at the end
        {lines, "", {}, {}, ""},
        {lines, "a/pump\nb/gearbox\nc/pump\n", {}, {}, "lines 1 and 3 both name a folder 'pump'"},
        {lines, "a/pump\n/\n", {}, {}, "line 2: '/' has no folder name"},
        {lines, "..\n", {}, {}, "line 1: '..' has no folder name"},
        // NUL-separated: every byte but NUL is the name's, "#" and CR too; empty entries skipped.
        {nul,
         "a/new\nline\0#b/hash\0c/cr\r\0\0d/last"s,
         {"new\nline", "hash", "cr\r", "last"},
         {"a/new\nline", "#b/hash", "c/cr\r", "d/last"},
         ""},
        {nul, "a/pump\0c/pump\0"s, {}, {}, "entries 1 and 2 both name a folder 'pump'"},
        {nul, "a/pump\0.\0"s, {}, {}, "entry 2: '.' has no folder name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        TempDir dir;
        const fs::path list = dir.Write("list.txt", c.content);
        std::vector<BatchComponent> components;
        const std::string error = ReadComponentList(list.string(), c.format, components);
        if (std::string(c.error).empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(Names(components), c.names);
            EXPECT_EQ(Inputs(components), c.inputs);
        } else {
            // `error` is only a fragment, so the message may say more around it.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    std::vector<BatchComponent> components;
    EXPECT_NE(ReadComponentList("/no/such/list.txt", lines, components).find("cannot read"),
              std::string::npos);
}

// Each row goes through CannotBeListed, PutListEntry and ReadComponentList, so writer and reader
// must agree on the format.
TEST(CatalogListingTest, AFolderWrittenToAListIsReadBackAsTheSameFolderOrRefused) {
    struct Case {
        std::string folder;
        ListFormat format;
        bool listable;
        std::string readBack; // the folder as the list gives it back
    };
    // In lines, a leading "#" would be skipped as a comment, so the entry is written with "./"
    // before it, which names the same folder. A newline would split the entry and a CR at its end
    // would be dropped as part of the line ending, so both are refused. With NUL as separator all
    // three go through unchanged.
    const Case cases[] = {
        {"cat/pump", ListFormat::kLines, true, "cat/pump"},
        {" lead and trail ", ListFormat::kLines, true, " lead and trail "},
        {"#hash/pump", ListFormat::kLines, true, "./#hash/pump"}, // not a comment line
        {"cat/new\nline", ListFormat::kLines, false, ""},
        {"cat/cr\r", ListFormat::kLines, false, ""},
        {"cat/new\nline", ListFormat::kNul, true, "cat/new\nline"},
        {"#hash/cr\r", ListFormat::kNul, true, "#hash/cr\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // An empty result means the folder can be listed; otherwise it holds the reason for
        // refusing.
        EXPECT_EQ(CannotBeListed(c.folder, c.format).empty(), c.listable);
        if (!c.listable) continue;
        StringSink list;
        PutListEntry(list, c.folder, c.format);
        // A second entry shows that the first one was properly ended: without its separator the
        // two would be read as one. Its name differs from those in the table, as a repeated name
        // would make the reader refuse the list.
        PutListEntry(list, "other/valve", c.format);
        TempDir dir;
        std::vector<BatchComponent> components;
        ASSERT_EQ(ReadComponentList(dir.Write("list", list.text).string(), c.format, components),
                  "");
        EXPECT_EQ(Inputs(components), (std::vector<std::string>{c.readBack, "other/valve"}));
    }
}
