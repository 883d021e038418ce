// What Windows' file systems do to a conversion, beyond what POSIX has: documents held open or
// read-only, the steps of a deferred commit, which Win32 errors fail the run, a folder converted
// into itself by another spelling, names Win32 would change (a final dot, devices), paths beyond
// MAX_PATH, UTF-16 names, and NTFS links where they can be made.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ComponentFolder.h"
#include "Conversion.h"
#include "DocumentFile.h"
#include "FaultSupport.h"
#include "MetadataReader.h"
#include "OXEListDirectory.h"
#include "OXEStatus.h"
#include "TestSupport.h"
#include "Win32Errors.h"
#include "Win32Files.h"
#include "Win32Paths.h"

namespace {

namespace fs = std::filesystem;
using namespace talvxml::test;
using talvxml::win32::ExtendedPath;

// The narrow names the lister gave, in list order.
std::vector<std::string> Listed(const std::string& folder) {
    OXEListValOXEUnicodeString list;
    EXPECT_GE(OXEListDirectory(OXEUnicodeString(folder), list), 0) << OXEGetLastErrorText();
    std::vector<std::string> names;
    for (int i = 1; i <= list.Size(); ++i) names.emplace_back(list[i].ConvertToChar());
    return names;
}

const char* kOld = "<?xml version=\"1.0\"?>\n<TALVXML>earlier run</TALVXML>\n";

// A small component in `folder` of `dir`: an assembly, a part and its metadata.
void MakeComponent(const TempDir& dir, const std::string& folder = ".") {
    ComponentFolder()
        .Assembly("pump.product", "assembly")
        .Parts({"shaft.shape3d"}, "part")
        .Metadata(MetadataText({{"Name", "Pump P-100"}}))
        .MakeIn(dir.path() / PathFromUtf8(folder));
}

// Another process holds a file open, with the sharing it names, while the object lives.
class HeldOpen {
public:
    HeldOpen(const fs::path& file, const char* share) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE inRead = nullptr, outWrite = nullptr;
        if (!CreatePipe(&inRead, &input_, &inherit, 0)) return;
        if (!CreatePipe(&output_, &outWrite, &inherit, 0)) return;
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inRead;
        startup.hStdOutput = outWrite;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring commandLine = L"\"" + PathFromUtf8(TALVXML_HOLD_OPEN_PATH).wstring() +
                                   L"\" \"" + file.wstring() + L"\" " +
                                   PathFromUtf8(share).wstring();
        const BOOL started =
            CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                           nullptr, nullptr, &startup, &process_);
        CloseHandle(inRead);
        CloseHandle(outWrite);
        if (!started) return;
        char ready[6] = {};
        DWORD got = 0;
        ready_ = ReadFile(output_, ready, 5, &got, nullptr) && got == 5 &&
                 std::string(ready, 5) == "ready";
    }
    ~HeldOpen() {
        if (input_ != nullptr) CloseHandle(input_); // the holder ends when its input does
        if (process_.hProcess != nullptr) {
            WaitForSingleObject(process_.hProcess, 10000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        if (output_ != nullptr) CloseHandle(output_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool ready() const { return ready_; }

private:
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool ready_ = false;
};

// TALVXML.xml in use by another process: Windows refuses to replace it (Wine too, whatever the
// sharing). The run fails with the reason, the earlier document stays and no temporary file is
// left. Only a holder that shares deletion may let the new document in on Windows itself.
TEST(Win32Document, HeldOpenByAnotherProcessStaysAsItWas) {
    for (const char* share : {"none", "read", "read-write", "read-write-delete"}) {
        SCOPED_TRACE(share);
        TempDir in, out;
        MakeComponent(in);
        out.Write("TALVXML.xml", kOld);
        Conversion run;
        {
            HeldOpen holder(out.path() / "TALVXML.xml", share);
            ASSERT_TRUE(holder.ready());
            OXESetLastErrorText("");
            run = Convert(in.path(), out.path());
        }
        run.document = ReadFile(out.path() / "TALVXML.xml"); // once the holder let it go
        EXPECT_TRUE(TemporaryFilesIn(out.path()).empty());
        EXPECT_EQ(EntriesOf(out.path()), std::vector<std::string>{"TALVXML.xml"});
        if (run.status == 0) {
            EXPECT_STREQ(share, "read-write-delete") << "replaced though not shared for deletion";
            continue;
        }
        EXPECT_EQ(run.status, OXE_E_FINISH_DOCUMENT);
        EXPECT_EQ(run.document, kOld);
        EXPECT_NE(OXEGetLastErrorText().find("cannot move document into place"), std::string::npos)
            << OXEGetLastErrorText();
        // The true reason, in Windows' words, where the holder does not share deletion.
        if (std::string(share) != "read-write-delete") {
            EXPECT_NE(OXEGetLastErrorText().find("(the file is in use by another process)"),
                      std::string::npos)
                << OXEGetLastErrorText();
        }
        EXPECT_EQ(run.trace.back(),
                  "Finished building TALVXML " + std::to_string(run.status) + " ");
    }
}

// A read-only TALVXML.xml is never replaced; once writable again, the next run replaces it.
TEST(Win32Document, ReadOnlyStaysAsItWas) {
    TempDir in, out;
    MakeComponent(in);
    const fs::path document = out.Write("TALVXML.xml", kOld);
    const std::wstring wide = ExtendedPath(Utf8(document));
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    OXESetLastErrorText("");
    Conversion run = Convert(in.path(), out.path());
    EXPECT_EQ(run.status, OXE_E_FINISH_DOCUMENT);
    EXPECT_NE(OXEGetLastErrorText().find("read-only"), std::string::npos) << OXEGetLastErrorText();
    EXPECT_EQ(run.document, kOld);
    EXPECT_EQ(EntriesOf(out.path()), std::vector<std::string>{"TALVXML.xml"});

    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL));
    run = Convert(in.path(), out.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.document, kOld);
}

// A metadata file that another process holds without sharing it cannot be read: it is skipped
// like any unreadable metadata file, and the next one is still read. The warning says why in
// Windows' words.
TEST(Win32Document, AMetadataFileHeldExclusivelyIsSkipped) {
    TempDir in, out;
    in.Write("pump.product", "assembly");
    const fs::path held = in.Write("a.csv", "\"Name\";\"must not be read\"\n");
    in.Write("b.csv", "\"Description\";\"still read\"\n");
    HeldOpen holder(held, "none");
    ASSERT_TRUE(holder.ready());
    const Conversion run = Convert(in.path(), out.path());
    ASSERT_EQ(run.status, 0);
    const XmlDocument doc(run.document);
    EXPECT_EQ(doc.Eval("string(//t:Product[t:FileRef]/t:Name)"), "");
    EXPECT_EQ(doc.Eval("string(//t:Product[t:FileRef]/t:Description)"), "still read");

    const talvxml::ConversionResult result = talvxml::ConvertFolder(in.str(), out.str());
    ASSERT_EQ(result.status, 0) << result.reason;
    const auto unreadable = std::find_if(
        result.findings.begin(), result.findings.end(), [](const talvxml::Finding& finding) {
            return finding.kind == talvxml::FindingKind::kMetadataUnreadable;
        });
    ASSERT_NE(unreadable, result.findings.end());
    EXPECT_NE(unreadable->message.find("cannot read metadata file 'a.csv': Permission denied (the "
                                       "file is in use by another process)"),
              std::string::npos)
        << unreadable->message;
}

// A move that another process refuses for a moment (a scanner, an indexer, a sync tool) is tried
// again and succeeds once the file is let go; one it keeps refusing is given up after
// kMoveAttempts tries, the waits doubling, with the true reason.
TEST(Win32Document, AMoveRefusedForAMomentIsTriedAgain) {
    using talvxml::win32::MoveReplacing;
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go after the first try" : "held throughout");
        TempDir out;
        const fs::path target = out.Write("TALVXML.xml", kOld);
        const fs::path source = out.Write(".TALVXML.xml.0123456789abcdef.tmp", "<new/>");
        auto holder = std::make_unique<HeldOpen>(target, "read");
        ASSERT_TRUE(holder->ready());
        std::vector<std::chrono::milliseconds> waits;
        const DWORD error = MoveReplacing(ExtendedPath(Utf8(source)), ExtendedPath(Utf8(target)),
                                          [&](std::chrono::milliseconds wait) {
                                              waits.push_back(wait);
                                              if (letGo) holder.reset(); // the holder has ended
                                          });
        holder.reset();
        if (letGo) {
            EXPECT_EQ(error, DWORD{ERROR_SUCCESS});
            EXPECT_EQ(waits.size(), 1u);
            EXPECT_EQ(ReadFile(target), "<new/>");
            continue;
        }
        EXPECT_EQ(error, DWORD{ERROR_SHARING_VIOLATION});
        EXPECT_EQ(talvxml::win32::Win32Reason(error),
                  "Permission denied (the file is in use by another process)");
        ASSERT_EQ(waits.size(), static_cast<std::size_t>(talvxml::win32::kMoveAttempts - 1));
        for (std::size_t i = 0; i < waits.size(); ++i) {
            EXPECT_EQ(waits[i], talvxml::win32::kFirstMoveWait * (1 << i));
        }
        EXPECT_EQ(ReadFile(target), kOld);
    }
}

// The steps of a deferred commit on Windows: a closed document is flushed through its name,
// before the rename and after it; Rename moves it into place; a rename that another process's
// handle blocks leaves the earlier document and no temporary file; FlushFolder, which has no
// flush to do (the rename is written through), fails where there is no folder, as on POSIX.
TEST(Win32Document, DeferredCommitSteps) {
    TempDir out;
    const std::string finalPath = Joined(out.str(), "TALVXML.xml");
    std::unique_ptr<DocumentFile> file;
    ASSERT_EQ(DocumentFile::Create(finalPath, file), 0) << OXEGetLastErrorText();
    ASSERT_EQ(file->Write("<a/>", 4), 0);
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(file->Write("b", 1), OXE_E_WRITE_DOCUMENT) << "written after Close";
    EXPECT_EQ(file->Flush(), 0) << OXEGetLastErrorText();
    EXPECT_EQ(file->Rename(), 0) << OXEGetLastErrorText();
    EXPECT_EQ(file->Flush(), 0) << OXEGetLastErrorText();
    EXPECT_EQ(DocumentFile::FlushFolder(file->Folder()), 0) << OXEGetLastErrorText();
    EXPECT_EQ(ReadFile(out.path() / "TALVXML.xml"), "<a/>");
    EXPECT_EQ(EntriesOf(out.path()), std::vector<std::string>{"TALVXML.xml"});

    std::unique_ptr<DocumentFile> second;
    ASSERT_EQ(DocumentFile::Create(finalPath, second), 0) << OXEGetLastErrorText();
    ASSERT_EQ(second->Write("<b/>", 4), 0);
    ASSERT_EQ(second->Close(), 0);
    {
        HeldOpen holder(out.path() / "TALVXML.xml", "read");
        ASSERT_TRUE(holder.ready());
        EXPECT_EQ(second->Rename(), OXE_E_FINISH_DOCUMENT);
    }
    EXPECT_NE(OXEGetLastErrorText().find("cannot move document into place"), std::string::npos)
        << OXEGetLastErrorText();
    EXPECT_EQ(ReadFile(out.path() / "TALVXML.xml"), "<a/>");
    EXPECT_EQ(EntriesOf(out.path()), std::vector<std::string>{"TALVXML.xml"});

    EXPECT_EQ(DocumentFile::FlushFolder(Joined(out.str(), "missing")), OXE_E_FINISH_DOCUMENT);
    EXPECT_EQ(DocumentFile::FlushFolder(finalPath), OXE_E_FINISH_DOCUMENT) << "a file";
}

// Which Win32 errors, met while a metadata file is opened, belong to the file (it is passed
// over as if it were not there) and which to the run (the run fails): the same classes as the
// errno values on POSIX.
TEST(Win32Errors, MetadataOpenFailures) {
    const struct {
        const char* name;
        DWORD error;
        bool ofTheFile;
    } rows[] = {
        // Gone, forbidden, held by another process without sharing, a folder, a link loop.
        {"ERROR_FILE_NOT_FOUND", ERROR_FILE_NOT_FOUND, true},
        {"ERROR_PATH_NOT_FOUND", ERROR_PATH_NOT_FOUND, true},
        {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED, true},
        {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION, true},
        {"ERROR_DIRECTORY", ERROR_DIRECTORY, true},
        {"ERROR_CANT_RESOLVE_FILENAME", ERROR_CANT_RESOLVE_FILENAME, true},
        // No handles, memory or system resources left; a failing disk, device or network; a
        // name too long; whatever is not known.
        {"ERROR_TOO_MANY_OPEN_FILES", ERROR_TOO_MANY_OPEN_FILES, false},
        {"ERROR_NOT_ENOUGH_MEMORY", ERROR_NOT_ENOUGH_MEMORY, false},
        {"ERROR_OUTOFMEMORY", ERROR_OUTOFMEMORY, false},
        {"ERROR_NO_SYSTEM_RESOURCES", ERROR_NO_SYSTEM_RESOURCES, false},
        {"ERROR_COMMITMENT_LIMIT", ERROR_COMMITMENT_LIMIT, false},
        {"ERROR_NOT_ENOUGH_QUOTA", ERROR_NOT_ENOUGH_QUOTA, false},
        {"ERROR_CRC", ERROR_CRC, false},
        {"ERROR_IO_DEVICE", ERROR_IO_DEVICE, false},
        {"ERROR_READ_FAULT", ERROR_READ_FAULT, false},
        {"ERROR_NOT_READY", ERROR_NOT_READY, false},
        {"ERROR_FILE_CORRUPT", ERROR_FILE_CORRUPT, false},
        {"ERROR_NETNAME_DELETED", ERROR_NETNAME_DELETED, false},
        {"ERROR_SEM_TIMEOUT", ERROR_SEM_TIMEOUT, false},
        {"ERROR_FILENAME_EXCED_RANGE", ERROR_FILENAME_EXCED_RANGE, false},
        {"ERROR_INVALID_FUNCTION", ERROR_INVALID_FUNCTION, false},
        {"an unknown code", 54321, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(talvxml::IsReasonOfTheFile(talvxml::win32::ErrnoFromWin32(row.error)),
                  row.ofTheFile)
            << row.name;
    }
}

// Converted into itself by another spelling of the folder's name, the run still leaves out its
// own document, also one whose name differs in case: on Windows "talvxml.xml" is the file that
// the run replaces. A second run gives the same bytes.
TEST(Win32Conversion, IntoItselfLeavesOutItsOwnDocumentWhateverItsCase) {
    TempDir base, elsewhere;
    const fs::path in = base.Mkdir("pump");
    MakeComponent(base, "pump");
    base.Write("pump/pump.csv", "\"UniqueID\";\"vq://K7\"\n");
    const std::string expected = Convert(in, elsewhere.path()).document;
    base.Write("pump/talvxml.xml", kOld);

    std::string spelled = Utf8(base.path()) + "/PUMP/.";
    std::replace(spelled.begin(), spelled.end(), '\\', '/');
    for (const char* run : {"first", "second"}) {
        SCOPED_TRACE(run);
        const talvxml::ConversionResult result = talvxml::ConvertFolder(Utf8(in), spelled);
        ASSERT_EQ(result.status, 0) << result.reason;
        EXPECT_TRUE(result.findings.empty());
        std::vector<std::string> entries = EntriesOf(in);
        for (std::string& entry : entries) {
            if (DocumentFile::IsFinalName(entry, "TALVXML.xml")) entry = "(the document)";
        }
        // Which case the name keeps is the file system's affair (Wine keeps the old one).
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"(the document)", "pump.csv", "pump.product",
                                                     "shaft.shape3d"}));
        EXPECT_TRUE(ReadFile(in / "TALVXML.xml") == expected);
    }
}

// The listing keeps the order of the names' UTF-8 bytes, not of their UTF-16 units: U+FF21
// comes before U+1F600 in UTF-8, after it in UTF-16 (whose surrogates lie below U+E000).
TEST(Win32Listing, SortsByTheUtf8BytesOfUtf16Names) {
    TempDir dir;
    const std::vector<std::string> names = {
        "\xF0\x9F\x98\x80.shape3d", // U+1F600
        "\xEF\xBC\xA1.shape3d",     // U+FF21
        "W\xC3\xA4lzlager.csv",     // U+00E4
        "\xE8\xBB\xB8.shape3d",     // U+8EF8
        "z.product",
    };
    for (const std::string& name : names) dir.Write(name, "x");
    EXPECT_EQ(Listed(dir.str()),
              (std::vector<std::string>{"W\xC3\xA4lzlager.csv", "z.product", "\xE8\xBB\xB8.shape3d",
                                        "\xEF\xBC\xA1.shape3d", "\xF0\x9F\x98\x80.shape3d"}));
}

// A folder whose name ends in a dot: Win32 would drop the dot and read "comp" beside it.
TEST(Win32Listing, AFolderNameEndingInADotIsThatFolder) {
    TempDir base;
    for (const std::string folder : {"comp.", "comp"}) {
        ASSERT_TRUE(CreateDirectoryW(ExtendedPath(base.str() + "\\" + folder).c_str(), nullptr));
    }
    ASSERT_TRUE(WriteFile(base.path() / "comp." / "pump.product", "assembly"));
    ASSERT_TRUE(WriteFile(base.path() / "comp." / "pump.csv", "\"Name\";\"the dotted one\"\n"));
    ASSERT_TRUE(WriteFile(base.path() / "comp" / "pump.csv", "\"Name\";\"the other one\"\n"));
    ASSERT_TRUE(CreateDirectoryW(ExtendedPath(base.str() + "\\out.").c_str(), nullptr));

    const Conversion run = Convert(base.path() / "comp.", base.path() / "out.");
    ASSERT_EQ(run.status, 0) << OXEGetLastErrorText();
    EXPECT_EQ(Listed(base.str() + "\\comp."),
              (std::vector<std::string>{"pump.csv", "pump.product"}));
    EXPECT_EQ(XmlDocument(run.document).Eval("string(//t:Product[t:FileRef]/t:Name)"),
              "the dotted one");
    EXPECT_FALSE(fs::exists(base.path() / "TALVXML.xml"));
}

// Paths far beyond MAX_PATH (260 characters), for the input, its metadata and the document.
TEST(Win32Listing, PathsBeyondMaxPathAreListedReadAndWritten) {
    TempDir base;
    std::string deep = base.str();
    while (deep.size() < 400) {
        deep += "\\" + std::string(60, 'd');
        ASSERT_TRUE(CreateDirectoryW(ExtendedPath(deep).c_str(), nullptr)) << deep.size();
    }
    const std::string in = deep + "\\in";
    const std::string out = deep + "\\out";
    for (const std::string& folder : {in, out}) {
        ASSERT_TRUE(CreateDirectoryW(ExtendedPath(folder).c_str(), nullptr));
    }
    ASSERT_TRUE(WriteFile(PathFromUtf8(in + "\\pump.product"), "assembly"));
    ASSERT_TRUE(WriteFile(PathFromUtf8(in + "\\pump.csv"), "\"Name\";\"deep\"\n"));
    EXPECT_EQ(Listed(in), (std::vector<std::string>{"pump.csv", "pump.product"}));

    TALVXMLBuilder builder;
    OXEUnicodeString input(in), output(out);
    int unused1 = 0, unused2 = 0;
    ASSERT_EQ(builder.convertIntoTALVXML(input, output, unused1, unused2), 0)
        << OXEGetLastErrorText();
    const HANDLE file = CreateFileW(ExtendedPath(out + "\\TALVXML.xml").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string document(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(file, document.data(), static_cast<DWORD>(document.size()), &got, nullptr);
    CloseHandle(file);
    document.resize(got);
    EXPECT_EQ(XmlDocument(document).Eval("string(//t:Product[t:FileRef]/t:Name)"), "deep");
}

// NTFS links, where this system lets a test make them: a link to a file counts as the file; a
// link to a folder, a junction and a broken link are left out, as POSIX leaves out links to
// folders and broken links.
TEST(Win32Listing, SymbolicLinksCountAsWhatTheyName) {
    TempDir dir;
    dir.Write("target.shape3d", "part");
    dir.Mkdir("sub");
    const auto link = [&](const char* name, const char* target, DWORD flags) {
        const std::wstring path = ExtendedPath(dir.str() + "\\" + name);
        return CreateSymbolicLinkW(path.c_str(), ExtendedPath(dir.str() + "\\" + target).c_str(),
                                   flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
               GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES &&
               (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    };
    if (!link("link.shape3d", "target.shape3d", 0)) {
        GTEST_SKIP() << "no symbolic links can be made here (Windows: the right to make them or "
                        "developer mode; Wine 8 makes none)";
    }
    ASSERT_TRUE(link("folder-link.shape3d", "sub", SYMBOLIC_LINK_FLAG_DIRECTORY));
    ASSERT_TRUE(link("broken.shape3d", "nowhere.shape3d", 0));
    EXPECT_EQ(Listed(dir.str()), (std::vector<std::string>{"link.shape3d", "target.shape3d"}));
}

// The command line takes its arguments as UTF-8 whatever the code page, prints the document's
// path in UTF-8, and exits as on POSIX: 0 done, 1 failed, 2 a wrong command line.
TEST(Win32CommandLine, Utf8ArgumentsOutputAndExitCodes) {
    TempDir base;
    const std::string folder =
        "Geh\xC3\xA4use \xC3\x98"
        "40 \xE8\xBB\xB8";
    const fs::path in = base.Mkdir(folder);
    MakeComponent(base, folder);
    const std::string out = Utf8(base.path() / PathFromUtf8(folder + " out"));
    ChildResult run = RunCli({"convert", Utf8(in), out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, out + "\\TALVXML.xml\n");
    EXPECT_NE(ReadFile(PathFromUtf8(out) / "TALVXML.xml").find("Pump P-100"), std::string::npos);

    run = RunCli({"convert", Utf8(base.path() / PathFromUtf8("missing \xC3\xA4")), out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("missing \xC3\xA4"), std::string::npos) << run.err;
    // An output folder that cannot be made (a file is in its way) is named in UTF-8 too.
    base.Write("blocker", "a file");
    const std::string blocked = Utf8(base.path() / "blocker" / PathFromUtf8(folder));
    run = RunCli({"convert", Utf8(in), blocked});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot create output folder '" + blocked + "'"), std::string::npos)
        << run.err;
    EXPECT_EQ(RunCli({"convert", "--no-such-option"}).exitCode, 2);
}

// A console of this process's own while the object lives: control events generated on it reach
// the children that share it (under Wine they reach only every process of a console at once), and
// this process ignores them itself.
class EventConsole {
public:
    EventConsole() {
        FreeConsole();
        ok_ = AllocConsole() != 0 && SetConsoleCtrlHandler(Ignore, TRUE) != 0;
    }
    ~EventConsole() {
        SetConsoleCtrlHandler(Ignore, FALSE);
        FreeConsole();
    }
    EventConsole(const EventConsole&) = delete;
    EventConsole& operator=(const EventConsole&) = delete;
    bool ok() const { return ok_; }

private:
    static BOOL WINAPI Ignore(DWORD) { return TRUE; }
    bool ok_ = false;
};

// The file by which the at-moment program (talvxml_cli_at_moment) says that it has reached its
// moment, beside `scratch`, named to it through TALVXML_TEST_MOMENT_FILE while the object lives.
class MomentFile {
public:
    explicit MomentFile(const fs::path& scratch)
        : path_(scratch.parent_path() / (scratch.filename().wstring() + L".moment")),
          variable_(L"TALVXML_TEST_MOMENT_FILE", path_.wstring()) {}
    ~MomentFile() {
        std::error_code removed;
        fs::remove(path_, removed);
    }
    MomentFile(const MomentFile&) = delete;
    MomentFile& operator=(const MomentFile&) = delete;

    // Waits, up to two minutes, until `child` is at its moment: false when it ended before.
    bool WaitFor(HANDLE child) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool reached = false;
        while (!reached && std::chrono::steady_clock::now() < until &&
               WaitForSingleObject(child, 10) == WAIT_TIMEOUT) {
            reached = fs::exists(path_);
        }
        return reached;
    }

private:
    fs::path path_;
    EnvironmentGuard variable_;
};

// Sets this process's console (which the children share) to a code page other than UTF-8 and
// returns it.
UINT ConsoleCodePageOtherThanUtf8() {
    SetConsoleOutputCP(850);
    return GetConsoleOutputCP();
}

// Ctrl-C or Ctrl-Break while convert --verify checks the complete document under its temporary
// name: the command line ends as the system ends it, and leaves neither that document nor a
// folder it made for OUTPUT nor the checker's copy in the temporary folder (TMP); an earlier
// document stays as it was. The command line's own code
// (talvxml_cli_at_moment) stops at the moment itself: when the checker's conversion opens the
// folder's metadata file. (While the document is
// written, its file has its temporary name on Windows, as on a POSIX file system without
// unnamed files, and a Ctrl-C leaves it: not a case here.)
TEST(Win32CommandLine, InterruptedCheckLeavesNothingItMade) {
#ifndef TALVXML_CLI_PATH
    GTEST_SKIP() << "no command line in this build";
#else
    const EventConsole console;
    if (!console.ok()) GTEST_SKIP() << "no console for control events can be made here";
    TempDir work;
    const fs::path input = work.path() / "input";
    fs::create_directories(input);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(WriteFile(input / ("part" + std::to_string(10000 + i) + ".shape3d"), ""));
    }
    ASSERT_TRUE(WriteFile(input / "pump.product", ""));
    ASSERT_TRUE(WriteFile(input / "pump.csv", "\"UniqueID\";\"vq://P-1\"\n\"Description\";\"" +
                                                  std::string(1000, 'd') + "\"\n"));
    // Wine generates no Ctrl-Break for a whole console (ERROR_INVALID_HANDLE); Windows does.
    std::vector<DWORD> events = {CTRL_C_EVENT};
    if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != 0) {
        events.push_back(CTRL_BREAK_EVENT);
    } else {
        std::printf("Ctrl-Break cannot be generated here; Ctrl-C only\n");
    }
    for (const DWORD event : events) {
        for (const bool made : {false, true}) {
            SCOPED_TRACE(std::string(event == CTRL_C_EVENT ? "Ctrl-C" : "Ctrl-Break") +
                         (made ? ", OUTPUT made" : ", OUTPUT there"));
            TempDir root, scratch; // scratch: TMP, for the checker's conversion
            const fs::path out = made ? root.path() / "made" / "a" / "b" : root.path() / "out";
            if (!made) {
                fs::create_directories(out);
                ASSERT_TRUE(WriteFile(out / "TALVXML.xml", kOld));
            }
            const Snapshot before = TakeSnapshot(root.path());
            const TemporaryFolderGuard temporary(scratch.path()); // the child inherits it
            // The child stops in the check and says so.
            const MomentFile moment(scratch.path());
            bool reached = false;
            bool atTheMoment = false;
            ProgramStart how;
            how.shareConsole = true;
            how.started = [&](HANDLE child) {
                reached = moment.WaitFor(child);
                atTheMoment =
                    HoldsEntry(out, ".TALVXML.xml.") && HoldsCheckerFolder(scratch.path());
                if (reached) GenerateConsoleCtrlEvent(event, 0);
            };
            const ChildResult run = RunProgram(
                TALVXML_CLI_AT_MOMENT_PATH, {"convert", "--verify", Utf8(input), Utf8(out)}, how);
            ASSERT_TRUE(reached) << "the child ended before the check: " << run.out << run.err;
            EXPECT_TRUE(atTheMoment);
            EXPECT_TRUE(run.out.empty()) << "reported converted: " << run.out;
            // Windows ends it with STATUS_CONTROL_C_EXIT; Wine's own handler exits with 0.
            if (!UnderWine()) {
                EXPECT_EQ(static_cast<DWORD>(run.exitCode), 0xC000013AUL);
            }
            const Snapshot after = TakeSnapshot(root.path());
            EXPECT_TRUE(after == before)
                << "before: " << Keys(before) << "\nafter: " << Keys(after);
            // Nor a copy of the document in the temporary folder: the checker's folder went with
            // the private folder the command line made for it.
            EXPECT_EQ(EntriesOf(scratch.path()), std::vector<std::string>{});
        }
    }
#endif
}

// Ctrl-C twice during a batch whose worker is busy on the heap (in its check, convert --batch
// --verify): the first asks for the orderly stop, which waits on that worker; the second stops the
// batch at once, though the suspended worker most likely holds the heap's lock: it ends with 130
// (128 + SIGINT, as on POSIX) and says so, within a minute, and leaves no temporary document in
// the output folders and nothing in the temporary folder.
TEST(Win32CommandLine, SecondCtrlCStopsABatchAtOnceWithoutTheHeap) {
#ifndef TALVXML_CLI_PATH
    GTEST_SKIP() << "no command line in this build";
#else
    const EventConsole console;
    if (!console.ok()) GTEST_SKIP() << "no console for control events can be made here";
    TempDir work, scratch;
    for (const char* name : {"gearbox", "valve"}) MakeComponent(work, std::string("in/") + name);
    const fs::path out = work.path() / "out";
    const TemporaryFolderGuard temporary(scratch.path());
    const MomentFile moment(scratch.path());
    const UINT codePage = ConsoleCodePageOtherThanUtf8();
    bool reached = false;
    bool hung = false;
    ProgramStart how;
    how.shareConsole = true;
    how.started = [&](HANDLE child) {
        reached = moment.WaitFor(child);
        if (!reached) return;
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        // The first is the orderly stop's, which cannot end while the worker is busy.
        EXPECT_EQ(WaitForSingleObject(child, 200), static_cast<DWORD>(WAIT_TIMEOUT));
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        if (WaitForSingleObject(child, 60000) == WAIT_TIMEOUT) {
            hung = true;
            TerminateProcess(child, 99);
        }
    };
    const ChildResult run = RunProgram(
        TALVXML_CLI_AT_MOMENT_PATH,
        {"convert", "--batch", "--verify", "-j", "2", Utf8(work.path() / "in"), Utf8(out)}, how);
    ASSERT_TRUE(reached) << "the child ended before the check: " << run.out << run.err;
    EXPECT_FALSE(hung) << "a second Ctrl-C did not end the batch: " << run.err;
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.err.find("stopped at once by a second signal"), std::string::npos) << run.err;
    for (const char* name : {"gearbox", "valve"}) {
        EXPECT_FALSE(HoldsEntry(out / name, ".TALVXML.xml.")) << name;
    }
    EXPECT_EQ(EntriesOf(scratch.path()), std::vector<std::string>{});
    EXPECT_EQ(GetConsoleOutputCP(), codePage) << "the console's code page was not set back";
#endif
}

// The console's code page, which the command line sets to UTF-8 while it runs, is set back on
// every way out: done, failed, refused, and ended by a Ctrl-C (a single conversion's end, which
// runs no exit handlers; the batch's second Ctrl-C is
// SecondCtrlCStopsABatchAtOnceWithoutTheHeap).
TEST(Win32CommandLine, TheConsolesCodePageIsSetBackOnEveryWayOut) {
#ifndef TALVXML_CLI_PATH
    GTEST_SKIP() << "no command line in this build";
#else
    const EventConsole console;
    if (!console.ok()) GTEST_SKIP() << "no console for control events can be made here";
    // The command line sets the code page of a console with a window only (Wine without a
    // display gives none).
    if (GetConsoleWindow() == nullptr) GTEST_SKIP() << "the console has no window here";
    const UINT codePage = ConsoleCodePageOtherThanUtf8();
    TempDir work, scratch;
    MakeComponent(work, "in");
    const std::string in = Utf8(work.path() / "in");
    ProgramStart how;
    how.shareConsole = true;
    struct Way {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
    };
    const std::vector<Way> ways = {
        {"done", {"convert", in, Utf8(work.path() / "out")}, 0},
        {"failed", {"convert", Utf8(work.path() / "missing"), Utf8(work.path() / "out2")}, 1},
        {"refused", {"convert", "--no-such-option"}, 2},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        EXPECT_EQ(RunProgram(TALVXML_CLI_PATH, way.args, how).exitCode, way.exitCode);
        EXPECT_EQ(GetConsoleOutputCP(), codePage);
    }
    // Ended by a Ctrl-C in convert --verify's check.
    const TemporaryFolderGuard temporary(scratch.path());
    const MomentFile moment(scratch.path());
    bool reached = false;
    how.started = [&](HANDLE child) {
        reached = moment.WaitFor(child);
        if (reached) GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    };
    (void)RunProgram(TALVXML_CLI_AT_MOMENT_PATH,
                     {"convert", "--verify", in, Utf8(work.path() / "out3")}, how);
    EXPECT_TRUE(reached);
    EXPECT_EQ(GetConsoleOutputCP(), codePage) << "not set back after a Ctrl-C";
#endif
}

} // namespace
