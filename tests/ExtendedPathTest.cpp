// The extended form of every spelling of a Windows path a user can type, and the folders that
// hold one, as text against fixed current folders (so the same table runs on every system;
// Win32PathsTest.cpp holds the form to the process's own folders under Windows).
#include <gtest/gtest.h>

#include <string>

#include "ExtendedPath.h"

namespace {

using talvxml::win32::CurrentFolders;
using talvxml::win32::ExtendedForm;
using talvxml::win32::ExtendedParent;

// The current folder C:\work\here, D's current folder D:\data, every other drive at its root.
const CurrentFolders kOnDriveC{[] { return std::string("C:\\work\\here"); },
                               [](char drive) {
                                   return drive == 'D' || drive == 'd'
                                              ? std::string("D:\\data")
                                              : std::string(1, drive) + ":\\";
                               }};

TEST(ExtendedPath, EverySpellingHasOneForm) {
    const struct {
        const char* path;
        const char* form;
    } rows[] = {
        // Relative to the current folder, "." and ".." resolved, never above the root.
        {"pump", "\\\\?\\C:\\work\\here\\pump"},
        {"./pump/.", "\\\\?\\C:\\work\\here\\pump"},
        {"..\\pump\\", "\\\\?\\C:\\work\\pump"},
        {"../../../../x", "\\\\?\\C:\\x"},
        {".", "\\\\?\\C:\\work\\here"},
        // Drive-relative: against that drive's current folder.
        {"D:in", "\\\\?\\D:\\data\\in"},
        {"d:in/..\\out", "\\\\?\\D:\\data\\out"},
        {"D:", "\\\\?\\D:\\data"},
        {"Z:in", "\\\\?\\Z:\\in"},
        // Rooted: on the current folder's drive.
        {"\\top\\x", "\\\\?\\C:\\top\\x"},
        {"/top/x/", "\\\\?\\C:\\top\\x"},
        {"/", "\\\\?\\C:\\"},
        // Absolute, with either separator.
        {"C:\\a\\b", "\\\\?\\C:\\a\\b"},
        {"C:/a//b/", "\\\\?\\C:\\a\\b"},
        {"C:\\", "\\\\?\\C:\\"},
        {"C:\\a\\..\\..\\b", "\\\\?\\C:\\b"},
        // Shares: ".." stops at the share.
        {"\\\\server\\share", "\\\\?\\UNC\\server\\share\\"},
        {"\\\\server\\share\\a\\b", "\\\\?\\UNC\\server\\share\\a\\b"},
        {"//server/share/a/../../b", "\\\\?\\UNC\\server\\share\\b"},
        // Already extended: names resolved and separators made one, as no name holds either.
        {"\\\\?\\C:\\a/b\\..\\c", "\\\\?\\C:\\a\\c"},
        {"\\\\?\\C:\\", "\\\\?\\C:\\"},
        {"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\x"},
        {"\\\\?\\unc\\server\\share", "\\\\?\\UNC\\server\\share\\"},
        {"//?/C:/a/./b", "\\\\?\\C:\\a\\b"},
        // The device form of a drive or share becomes the extended one, which keeps final dots.
        {"\\\\.\\C:\\x\\.", "\\\\?\\C:\\x"},
        {"\\\\.\\C:\\dot.", "\\\\?\\C:\\dot."},
        {"\\\\.\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\x"},
        // Other devices and volumes keep their prefix.
        {"\\\\.\\NUL", "\\\\.\\NUL"},
        {"\\\\.\\pipe\\talvxml", "\\\\.\\pipe\\talvxml"},
        {"\\\\?\\Volume{0b5e4d1a-7a3c-4c1e-9f00-1c2d3e4f5a6b}\\",
         "\\\\?\\Volume{0b5e4d1a-7a3c-4c1e-9f00-1c2d3e4f5a6b}\\"},
        {"\\\\?\\Volume{0b5e4d1a-7a3c-4c1e-9f00-1c2d3e4f5a6b}\\a\\..\\b",
         "\\\\?\\Volume{0b5e4d1a-7a3c-4c1e-9f00-1c2d3e4f5a6b}\\b"},
        // The NT form stays as it is.
        {"\\??\\C:\\x", "\\??\\C:\\x"},
        // Names that Win32 would take for a device or cut short stay as they are.
        {"CON", "\\\\?\\C:\\work\\here\\CON"},
        {"cat\\AUX\\nul.d\\COM1.x", "\\\\?\\C:\\work\\here\\cat\\AUX\\nul.d\\COM1.x"},
        {"cat/dot./space ", "\\\\?\\C:\\work\\here\\cat\\dot.\\space "},
        {"Geh\xC3\xA4use \xC3\x98"
         "40/\xE8\xBB\xB8",
         "\\\\?\\C:\\work\\here\\Geh\xC3\xA4use \xC3\x98"
         "40\\\xE8\xBB\xB8"},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ExtendedForm(row.path, kOnDriveC), row.form) << row.path;
    }
}

TEST(ExtendedPath, RelativePathsFollowTheCurrentFolderWhereverItIs) {
    const struct {
        const char* current;
        const char* path;
        const char* form;
    } rows[] = {
        {"\\\\srv\\sh\\w", "rel", "\\\\?\\UNC\\srv\\sh\\w\\rel"},
        {"\\\\srv\\sh\\w", "\\top", "\\\\?\\UNC\\srv\\sh\\top"},
        {"\\\\srv\\sh\\w", "..\\..\\x", "\\\\?\\UNC\\srv\\sh\\x"},
        {"\\\\?\\C:\\long\\folder", "rel", "\\\\?\\C:\\long\\folder\\rel"},
        {"C:\\", "rel", "\\\\?\\C:\\rel"},
        // No absolute current folder known: the path only gets its separators.
        {"", "a/b", "a\\b"},
    };
    for (const auto& row : rows) {
        const std::string current = row.current;
        const CurrentFolders folders{[&] { return current; }, kOnDriveC.ofDrive};
        EXPECT_EQ(ExtendedForm(row.path, folders), row.form) << row.current << " + " << row.path;
    }
}

TEST(ExtendedPath, TheFolderThatHoldsAPath) {
    const struct {
        const char* path;
        const char* parent;
    } rows[] = {
        {"\\\\?\\C:\\work\\pump", "\\\\?\\C:\\work"},
        {"\\\\?\\C:\\work", "\\\\?\\C:\\"},
        {"\\\\?\\C:\\", ""},
        {"\\\\?\\UNC\\server\\share\\a", "\\\\?\\UNC\\server\\share\\"},
        {"\\\\?\\UNC\\server\\share\\", ""},
        {"\\\\.\\pipe\\talvxml", "\\\\.\\pipe"},
        {"\\??\\C:\\x", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ExtendedParent(row.path), row.parent) << row.path;
    }
}

} // namespace
