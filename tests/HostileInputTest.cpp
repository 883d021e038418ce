// Whatever an input folder holds, a conversion writes a complete, well-formed, valid document
// or reports a failure: one table, each row a folder and what must come of it.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ComponentFolder.h"
#include "FaultSupport.h"
#include "MetadataReader.h"
#include "OXEStatus.h"
#include "TALVXMLBuilder.h"
#include "TestSupport.h"
#include "TraceLog.h"

namespace {

namespace fs = std::filesystem;
using namespace talvxml::test;

constexpr const char* kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// What a row expects of the conversion.
enum class Expect {
    kDocument,        // status 0 and a well-formed document that is valid against the schema
    kDanglingFileRef, // the same, but a name without extension leaves its FileRef dangling, so
                      // the schema's reference check cannot pass
    kFailure,         // a negative status, no document, and a reason naming the input folder
};

// One conversion as a row sees it.
struct Outcome {
    long status = 0;
    std::string document;
    std::vector<std::string> trace;
    std::string error;                 // OXEGetLastErrorText() after the run
    std::vector<std::string> leftover; // what the output folder holds
};

using Build = std::function<void(const fs::path& input)>;
using Check = std::function<void(const Outcome&, const XmlDocument&)>;
using OnTrace = std::function<void(std::string_view line, const fs::path& input)>;

struct Row {
    Row(std::string label_, Build build_, Expect expect_, Check check_ = nullptr,
        OnTrace onTrace_ = nullptr, bool unprivileged_ = false)
        : label(std::move(label_)),
          build(std::move(build_)),
          expect(expect_),
          check(std::move(check_)),
          onTrace(std::move(onTrace_)),
          unprivileged(unprivileged_) {}

    std::string label;
    Build build; // makes the input (usually a folder) at the given path
    Expect expect;
    Check check;                     // row-specific checks, given the parsed document
    OnTrace onTrace;                 // runs at each trace line, while the conversion is under way
    bool unprivileged;               // the run may not read what permissions forbid, also as root
    const char* posixOnly = nullptr; // why the row cannot be made on Windows, if it cannot
    bool slowUnderWine = false;      // making the folder takes Wine more than a minute
};

// Marks the row just added as one that only POSIX can make, and says why.
void PosixOnly(std::vector<Row>& rows, const char* why) {
    rows.back().posixOnly = why;
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.label;
}

// --- Building folders ---------------------------------------------------------------------

void Put(const fs::path& folder, const std::string& name, std::string_view content = {}) {
    ASSERT_TRUE(WriteFile(folder / PathFromUtf8(name), content))
        << "cannot create " << Utf8(folder / PathFromUtf8(name));
}

// A folder with empty files of the given names.
Build Files(std::vector<std::string> names) {
    return [names](const fs::path& input) {
        fs::create_directory(input);
        for (const std::string& name : names) Put(input, name);
    };
}

// An assembly, pump.product, and one metadata file, meta.csv, with `content`.
Build AssemblyWithMetadata(std::string content) {
    return [content](const fs::path& input) {
        ComponentFolder().Parts({}).Metadata(content, "meta.csv").MakeIn(input);
    };
}

#ifdef _WIN32
// Never called on Windows: the rows that make FIFOs and sockets are POSIX rows.
void MakeFifo(const fs::path&) {
    FAIL() << "no FIFOs on Windows";
}
void MakeSocket(const fs::path&) {
    FAIL() << "no sockets in Windows folders";
}
#else
void MakeFifo(const fs::path& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

void MakeSocket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    close(fd);
}
#endif

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// --- Reading the document -----------------------------------------------------------------

std::vector<std::string> FileNames(const XmlDocument& doc) {
    return doc.Values("/t:TALVXML/t:File/t:Name");
}

std::vector<std::string> Formats(const XmlDocument& doc) {
    return doc.Values("/t:TALVXML/t:File/t:Format");
}

std::vector<std::string> PartNames(const XmlDocument& doc) {
    return doc.Values("/t:TALVXML/t:ProductStructure/t:Rep3DAggr/t:Name");
}

// A child element's text of the assembly's Product (the only Product with a FileRef).
std::string Assembly(const XmlDocument& doc, const std::string& child) {
    return doc.Eval("string(/t:TALVXML/t:ProductStructure/t:Product[t:FileRef]/t:" + child + ")");
}

bool Traced(const Outcome& outcome, const std::string& line) {
    for (const std::string& traced : outcome.trace) {
        if (traced == line) return true;
    }
    return false;
}

std::size_t CountTraced(const Outcome& outcome, std::string_view prefix) {
    std::size_t count = 0;
    for (const std::string& line : outcome.trace) count += line.rfind(prefix, 0) == 0 ? 1u : 0u;
    return count;
}

// --- The rows -----------------------------------------------------------------------------

std::vector<Row> Rows() {
    std::vector<Row> rows;

    // Names ----------------------------------------------------------------------------------

    rows.push_back(
        {"MarkupCharactersInNames",
         Files({"&<>\"'.product", "a&b.shape3d", "it's.shape3d", "say\"hi\".shape3d",
                "x<y>z.shape3d"}),
         Expect::kDocument, [](const Outcome&, const XmlDocument& doc) {
             EXPECT_EQ(FileNames(doc),
                       (std::vector<std::string>{"&<>\"'.product", "a&b.shape3d", "it's.shape3d",
                                                 "say\"hi\".shape3d", "x<y>z.shape3d"}));
             EXPECT_EQ(PartNames(doc),
                       (std::vector<std::string>{"a&b", "it's", "say\"hi\"", "x<y>z"}));
             EXPECT_EQ(doc.Values("/t:TALVXML/t:File/t:Location"), FileNames(doc));
         }});
    PosixOnly(rows, "NTFS names cannot hold < > \" (the other rows have & and ')");

    // C0 controls other than TAB, LF and CR, and U+FFFE, cannot stand in XML 1.0: they come out
    // as U+FFFD. TAB, LF and CR come back as they were; DEL is an ordinary character.
    rows.push_back(
        {"ControlCharactersInNames",
         Files({"\x01start.shape3d", "cr\rname.shape3d", "del\x7f.shape3d", "line\nfeed.shape3d",
                "tab\there.shape3d", "unit\x1fsep.shape3d", "\xEF\xBF\xBEnonchar.shape3d"}),
         Expect::kDocument, [](const Outcome& outcome, const XmlDocument& doc) {
             EXPECT_EQ(FileNames(doc),
                       (std::vector<std::string>{std::string(kReplacement) + "start.shape3d",
                                                 "cr\rname.shape3d", "del\x7f.shape3d",
                                                 "line\nfeed.shape3d", "tab\there.shape3d",
                                                 "unit" + std::string(kReplacement) + "sep.shape3d",
                                                 std::string(kReplacement) + "nonchar.shape3d"}));
             // The trace gives the names as they are.
             EXPECT_TRUE(Traced(outcome, "File found line\nfeed.shape3d "));
             EXPECT_EQ(outcome.document.find('\x01'), std::string::npos);
             EXPECT_EQ(outcome.document.find('\x1f'), std::string::npos);
         }});
    PosixOnly(rows, "NTFS names cannot hold control characters");

    // Names that are not UTF-8 are read as Windows-1252; the metadata file with such a name is
    // still opened and read.
    rows.push_back(
        {"BytesThatAreNotUtf8InNames",
         [](const fs::path& input) {
             Files({"\x80uro.shape3d", "\x81\x8d\x8f\x90\x9d.shape3d", "caf\xE9.shape3d",
                    "pump.product", "\xC0\xAF.shape3d", "\xED\xA0\x80x.shape3d",
                    "\xFF\xFE.shape3d"})(input);
             Put(input, "m\xE9ta.csv", "\"Name\";\"read through a Latin-1 name\"\n");
         },
         Expect::kDocument,
         [](const Outcome& outcome, const XmlDocument& doc) {
             EXPECT_EQ(
                 FileNames(doc),
                 (std::vector<std::string>{
                     "caf\xC3\xA9.shape3d", "pump.product",
                     "\xE2\x82\xACuro.shape3d",                          // 0x80 is the euro
                     "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D.shape3d", // undefined: same number
                     "\xC3\x80\xC2\xAF.shape3d",                         // an overlong form
                     "\xC3\xAD\xC2\xA0\xE2\x82\xACx.shape3d",            // an encoded surrogate
                     "\xC3\xBF\xC3\xBE.shape3d"}));
             // Part names count characters, not bytes.
             EXPECT_EQ(PartNames(doc).front(), "caf\xC3\xA9");
             EXPECT_EQ(Assembly(doc, "Name"), "read through a Latin-1 name");
             EXPECT_TRUE(Traced(outcome, "Metadata found m\xE9ta.csv "));
         }});
    PosixOnly(rows, "Windows names are UTF-16, never bytes that are not UTF-8");

    // One byte: its own suffix, an empty part name, no extension.
    rows.push_back({"NameOfOneByte", Files({"a", "z.product"}), Expect::kDanglingFileRef,
                    [](const Outcome& outcome, const XmlDocument& doc) {
                        EXPECT_EQ(FileNames(doc), std::vector<std::string>{"z.product"});
                        EXPECT_EQ(PartNames(doc), std::vector<std::string>{""});
                        EXPECT_TRUE(Traced(outcome, "ERROR no extension found in file a"));
                    }});

    // The longest names a file system takes, one of them with two-byte characters.
    {
        const std::string part = std::string(247, 'x') + ".shape3d";
        const std::string wide = "w" + Repeat("\xC3\xA9", 123) + ".shape3d";
        const std::string assembly = std::string(247, 'y') + ".product";
        const std::string metadata = std::string(251, 'm') + ".csv";
        rows.push_back(
            {"NamesOf255Bytes",
             [=](const fs::path& input) {
                 Files({part, wide, assembly})(input);
                 Put(input, metadata, "\"Name\";\"long names\"\n");
             },
             Expect::kDocument,
             [=](const Outcome&, const XmlDocument& doc) {
                 EXPECT_EQ(FileNames(doc), (std::vector<std::string>{wide, part, assembly}));
                 EXPECT_EQ(PartNames(doc), (std::vector<std::string>{"w" + Repeat("\xC3\xA9", 123),
                                                                     std::string(247, 'x')}));
                 EXPECT_EQ(Assembly(doc, "Name"), "long names");
             }});
    }

    // The extension follows the last "." at position 1 or later.
    rows.push_back(
        {"ManyDots", Files({"...", "...shape3d", "a.b.c.d.shape3d", "name.", "x....y"}),
         Expect::kDocument, [](const Outcome&, const XmlDocument& doc) {
             EXPECT_EQ(Formats(doc), (std::vector<std::string>{"", "shape3d", "shape3d", "", "y"}));
         }});

    // A leading dot is no extension; ".csv" is still a metadata file.
    rows.push_back(
        {"LeadingDot",
         [](const fs::path& input) {
             Files({".hidden", ".pump.product", ".x.shape3d"})(input);
             Put(input, ".csv", "\"Name\";\"dot file\"\n");
         },
         Expect::kDanglingFileRef,
         [](const Outcome& outcome, const XmlDocument& doc) {
             EXPECT_EQ(FileNames(doc), (std::vector<std::string>{".pump.product", ".x.shape3d"}));
             EXPECT_EQ(Formats(doc), (std::vector<std::string>{"product", "shape3d"}));
             EXPECT_TRUE(Traced(outcome, "ERROR no extension found in file .hidden"));
             EXPECT_EQ(Assembly(doc, "Name"), "dot file");
         }});

    // Kinds go by the last three characters, dot or not.
    rows.push_back({"NoDot",
                    [](const fs::path& input) {
                        Files({"README", "assemblyproduct", "logtxt"})(input);
                        Put(input, "notescsv", "\"Name\";\"no dot\"\n");
                    },
                    Expect::kDanglingFileRef,
                    [](const Outcome& outcome, const XmlDocument& doc) {
                        EXPECT_TRUE(FileNames(doc).empty());
                        EXPECT_EQ(PartNames(doc), std::vector<std::string>{""});
                        EXPECT_EQ(Assembly(doc, "Name"), "no dot");
                        EXPECT_TRUE(Traced(outcome, "ERROR no extension found in file README"));
                        EXPECT_TRUE(
                            Traced(outcome, "ERROR no extension found in file assemblyproduct"));
                        EXPECT_TRUE(Traced(outcome, "Metadata found notescsv "));
                    }});

    // Names that Win32 reads as devices: in a folder they are files like any other (Windows
    // reaches them through extended paths), and nul.csv is read, not the NUL device.
    rows.push_back(
        {"WindowsDeviceNames",
         [](const fs::path& input) {
             Files({"CON.shape3d", "NUL.shape3d", "aux.product", "COM1.shape3d", "PRN.txt"})(input);
             Put(input, "nul.csv", "\"Name\";\"read from nul.csv\"\n");
         },
         Expect::kDocument,
         [](const Outcome& outcome, const XmlDocument& doc) {
             EXPECT_EQ(FileNames(doc), (std::vector<std::string>{"COM1.shape3d", "CON.shape3d",
                                                                 "NUL.shape3d", "aux.product"}));
             EXPECT_EQ(Assembly(doc, "Name"), "read from nul.csv");
             EXPECT_TRUE(Traced(outcome, "Metadata found nul.csv "));
         }});

    // Names ending in a dot or a blank, which Win32 drops from names it is given: they are
    // written as they are, and one that ends in "csv." or "csv " is no metadata file.
    rows.push_back(
        {"NamesEndingInADotOrABlank",
         [](const fs::path& input) {
             Files({"shaft.shape3d.", "seal.shape3d ", "pump.product"})(input);
             Put(input, "meta.csv", "\"Name\";\"from meta.csv\"\n");
             Put(input, "extra.csv.", "\"Name\";\"not metadata\"\n");
             Put(input, "extra.csv ", "\"Name\";\"not metadata either\"\n");
         },
         Expect::kDocument,
         [](const Outcome&, const XmlDocument& doc) {
             EXPECT_EQ(FileNames(doc),
                       (std::vector<std::string>{"extra.csv ", "extra.csv.", "pump.product",
                                                 "seal.shape3d ", "shaft.shape3d."}));
             EXPECT_EQ(Formats(doc),
                       (std::vector<std::string>{"csv ", "", "product", "shape3d ", ""}));
             EXPECT_EQ(Assembly(doc, "Name"), "from meta.csv");
         }});

    // Names that differ only in letter case: two files on POSIX; on Windows the second name
    // opens the first file, which keeps its name. Either way the later metadata line decides.
    rows.push_back(
        {"NamesThatDifferOnlyInCase",
         [](const fs::path& input) {
             Files({"Shaft.shape3d", "shaft.shape3d", "pump.product"})(input);
             Put(input, "Meta.csv", "\"Name\";\"first\"\n");
             Put(input, "meta.csv", "\"Name\";\"second\"\n");
         },
         Expect::kDocument,
         [](const Outcome& outcome, const XmlDocument& doc) {
#ifdef _WIN32
             EXPECT_EQ(FileNames(doc), (std::vector<std::string>{"Shaft.shape3d", "pump.product"}));
             EXPECT_EQ(CountTraced(outcome, "Metadata found "), 1u);
#else
             EXPECT_EQ(FileNames(doc), (std::vector<std::string>{"Shaft.shape3d", "pump.product",
                                                                 "shaft.shape3d"}));
             EXPECT_EQ(CountTraced(outcome, "Metadata found "), 2u);
#endif
             EXPECT_EQ(Assembly(doc, "Name"), "second");
         }});

    // 20,000 entries: every one is traced, every structure file written.
    rows.push_back({"TwentyThousandEntries",
                    [](const fs::path& input) {
                        fs::create_directory(input);
                        char name[32];
                        for (int i = 0; i < 19997; ++i) {
                            std::snprintf(name, sizeof name, "p%05d.shape3d", i);
                            Put(input, name);
                        }
                        Put(input, "zz.product");
                        Put(input, "notes.txt");
                        Put(input, "meta.csv", "\"Name\";\"big\"\n");
                    },
                    Expect::kDocument,
                    [](const Outcome& outcome, const XmlDocument& doc) {
                        EXPECT_EQ(CountTraced(outcome, "File found "), 20000u);
                        EXPECT_EQ(doc.Eval("count(/t:TALVXML/t:File)"), "19998");
                        EXPECT_EQ(doc.Eval("count(//t:Rep3DAggr)"), "19997");
                        EXPECT_EQ(doc.Eval("string(//t:ProductStructure/@rootRefs)"), "ID_19997");
                        EXPECT_EQ(Assembly(doc, "Name"), "big");
                        EXPECT_EQ(Assembly(doc, "FileRef"), "ID_File_39995");
                    }});
    // Wine looks through the whole folder for each new name (Windows names ignore case), so
    // 20,000 new files take it over a minute; tools/compare-windows-linux.sh converts a folder
    // of 20,000 files made on Linux under Wine instead.
    rows.back().slowUnderWine = true;

    // Metadata files ---------------------------------------------------------------------------

    const Check noMetadata = [](const Outcome&, const XmlDocument& doc) {
        for (const char* child : {"Name", "Description", "TimeCreated", "TimeModified", "ID"}) {
            EXPECT_EQ(Assembly(doc, child), "") << child;
        }
    };
    rows.push_back({"EmptyMetadataFile", AssemblyWithMetadata(""), Expect::kDocument, noMetadata});
    rows.push_back({"MetadataFileOfOnlyABom", AssemblyWithMetadata("\xEF\xBB\xBF"),
                    Expect::kDocument, noMetadata});

    {
        std::mt19937 random(4);
        std::string garbage(64 * 1024, '\0');
        for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
        rows.push_back({"BinaryGarbageMetadata",
                        AssemblyWithMetadata(garbage + "\n\"Name\";\"after the garbage\"\n"),
                        Expect::kDocument, [](const Outcome&, const XmlDocument& doc) {
                            EXPECT_EQ(Assembly(doc, "Name"), "after the garbage");
                        }});
    }

    static constexpr char kNulLines[] =
        "\"Name\";\"pu\0mp\"\n"
        "\"Descr\0iption\";\"skipped\"\n"
        "\"UniqueID\";\"vq://K\0\"\n";
    rows.push_back({"NulBytesInsideLines",
                    AssemblyWithMetadata(std::string(kNulLines, sizeof kNulLines - 1)),
                    Expect::kDocument, [](const Outcome& outcome, const XmlDocument& doc) {
                        EXPECT_EQ(Assembly(doc, "Name"), "pu" + std::string(kReplacement) + "mp");
                        EXPECT_EQ(Assembly(doc, "Description"), "");
                        EXPECT_EQ(Assembly(doc, "ID"), "Vostr_K" + std::string(kReplacement));
                        EXPECT_EQ(outcome.document.find('\0'), std::string::npos);
                    }});

    {
        // One line as long as a metadata line may be (1 MiB), without a final line feed; the
        // text needs escaping throughout. (A longer line fails the run: RunFault.)
        const std::string piece = "x&y<z>\xC3\xA9 ";
        const std::size_t room =
            talvxml::kMaxMetadataLine - std::string("\"Description\";\"\"").size();
        const std::string text =
            Repeat(piece, room / piece.size()) + std::string(room % piece.size(), 'x');
        rows.push_back({"SingleLineAtTheLimit",
                        [text](const fs::path& input) {
                            AssemblyWithMetadata("\"Description\";\"" + text + "\"")(input);
                        },
                        Expect::kDocument,
                        [text](const Outcome&, const XmlDocument& doc) {
                            const std::string description = Assembly(doc, "Description");
                            EXPECT_EQ(description.size(), text.size());
                            EXPECT_TRUE(description == text);
                        }});
    }

    // Each line that is not UTF-8 is read as Windows-1252.
    rows.push_back({"Windows1252Text",
                    AssemblyWithMetadata("\"Name\";\"K\xFChlwasserpumpe \x93Typ B\x94\"\r\n"
                                         "\"Description\";\"Preis 5 \x80, \xA7 3\"\r\n"
                                         "\"UniqueID\";\"vq://\xC4-1\"\r\n"),
                    Expect::kDocument, [](const Outcome&, const XmlDocument& doc) {
                        EXPECT_EQ(Assembly(doc, "Name"),
                                  "K\xC3\xBChlwasserpumpe \xE2\x80\x9CTyp B\xE2\x80\x9D");
                        EXPECT_EQ(Assembly(doc, "Description"), "Preis 5 \xE2\x82\xAC, \xC2\xA7 3");
                        EXPECT_EQ(Assembly(doc, "ID"), "Vostr_\xC3\x84-1");
                    }});

    rows.push_back({"LinesOfOnlySemicolons",
                    AssemblyWithMetadata(";\n;;\n;;;;\n;\r\n\"Name\";\"semicolons\"\n;"),
                    Expect::kDocument, [](const Outcome&, const XmlDocument& doc) {
                        EXPECT_EQ(Assembly(doc, "Name"), "semicolons");
                        EXPECT_EQ(Assembly(doc, "Description"), "");
                    }});

    // A metadata file nobody may read is skipped; the next one is still read.
    rows.push_back({"UnreadableMetadataFile",
                    [](const fs::path& input) {
                        AssemblyWithMetadata("\"Name\";\"must not be read\"\n")(input);
                        fs::permissions(input / "meta.csv", fs::perms::none);
                        Put(input, "other.csv", "\"Description\";\"still read\"\n");
                    },
                    Expect::kDocument,
                    [](const Outcome& outcome, const XmlDocument& doc) {
                        EXPECT_EQ(Assembly(doc, "Name"), "");
                        EXPECT_EQ(Assembly(doc, "Description"), "still read");
                        EXPECT_TRUE(Traced(outcome, "Metadata found meta.csv "));
                    },
                    nullptr, true});
    PosixOnly(rows, "file permissions and giving up root's rights");

    // The folder changes between the listing and the reading of a metadata file.
    const auto whenMetadataFound = [](std::string name, std::function<void(const fs::path&)> act) {
        return [name, act](std::string_view line, const fs::path& input) {
            if (line == "Metadata found " + name + " ") act(input / name);
        };
    };
    const auto changedMetadata = [&](std::string label, std::function<void(const fs::path&)> act) {
        rows.push_back({label,
                        [](const fs::path& input) {
                            AssemblyWithMetadata("\"Name\";\"gone before it is read\"\n")(input);
                            Put(input, "other.csv", "\"Description\";\"still read\"\n");
                        },
                        Expect::kDocument,
                        [](const Outcome&, const XmlDocument& doc) {
                            EXPECT_EQ(Assembly(doc, "Name"), "");
                            EXPECT_EQ(Assembly(doc, "Description"), "still read");
                        },
                        whenMetadataFound("meta.csv", act)});
    };
    changedMetadata("MetadataRemovedBeforeReading", [](const fs::path& file) { fs::remove(file); });
    // Opening a FIFO to read would wait for a writer that never comes.
    changedMetadata("MetadataReplacedByFifoBeforeReading", [](const fs::path& file) {
        fs::remove(file);
        MakeFifo(file);
    });
    PosixOnly(rows, "FIFOs");
    changedMetadata("MetadataReplacedByFolderBeforeReading", [](const fs::path& file) {
        fs::remove(file);
        fs::create_directory(file);
    });
    changedMetadata("MetadataReplacedByDeviceLinkBeforeReading", [](const fs::path& file) {
        fs::remove(file);
        fs::create_symlink("/dev/zero", file);
    });
    PosixOnly(rows, "a link to a device file");

    // Kinds of entry ---------------------------------------------------------------------------

    rows.push_back({"SubFolders",
                    [](const fs::path& input) {
                        Files({"real.shape3d"})(input);
                        for (const char* folder :
                             {"sub", "sub.shape3d", "dir.csv", "dir.product", "dir.txt"}) {
                            fs::create_directory(input / folder);
                        }
                        Put(input / "sub", "inner.shape3d");
                        Put(input / "dir.csv", "inner.csv", "\"Name\";\"not this\"\n");
                    },
                    Expect::kDocument,
                    [](const Outcome& outcome, const XmlDocument& doc) {
                        EXPECT_EQ(FileNames(doc), std::vector<std::string>{"real.shape3d"});
                        EXPECT_EQ(outcome.trace.front(), "File found real.shape3d ");
                        EXPECT_EQ(CountTraced(outcome, "File found "), 1u);
                        EXPECT_EQ(CountTraced(outcome, "Metadata found "), 0u);
                        EXPECT_EQ(doc.Eval("count(//t:Product)"), "1");
                        EXPECT_EQ(doc.Eval("string(//t:ProductStructure/@rootRefs)"), "ID_0");
                    }});

    // A link counts as what it names; links to folders, broken links and loops are left out.
    rows.push_back({"SymbolicLinks",
                    [](const fs::path& input) {
                        Files({"target.shape3d"})(input);
                        fs::create_directory(input / "meta");
                        Put(input / "meta", "real.csv", "\"Name\";\"through a link\"\n");
                        fs::create_symlink("target.shape3d", input / "link.shape3d");
                        fs::create_symlink("meta/real.csv", input / "linked.csv");
                        fs::create_symlink("meta", input / "folder-link.product");
                        fs::create_symlink("nowhere.shape3d", input / "broken.shape3d");
                        fs::create_symlink("nowhere.csv", input / "broken.csv");
                        fs::create_symlink("loop.shape3d", input / "loop.shape3d");
                        fs::create_symlink(input / "target.shape3d", input / "absolute.product");
                    },
                    Expect::kDocument,
                    [](const Outcome& outcome, const XmlDocument& doc) {
                        EXPECT_EQ(FileNames(doc),
                                  (std::vector<std::string>{"absolute.product", "link.shape3d",
                                                            "target.shape3d"}));
                        EXPECT_EQ(Assembly(doc, "Name"), "through a link");
                        EXPECT_EQ(CountTraced(outcome, "Metadata found "), 1u);
                    }});
    PosixOnly(rows, "a link on NTFS needs a right that tests do not have");

    // FIFOs and sockets are never listed, so never opened: the run cannot block on them.
    rows.push_back({"FifosAndSockets",
                    [](const fs::path& input) {
                        Files({"real.shape3d"})(input);
                        MakeFifo(input / "pipe.csv");
                        MakeFifo(input / "pipe.shape3d");
                        MakeFifo(input / "pipe.product");
                        MakeSocket(input / "socket.csv");
                        fs::create_symlink("pipe.csv", input / "pipe-link.csv");
                    },
                    Expect::kDocument,
                    [](const Outcome& outcome, const XmlDocument& doc) {
                        EXPECT_EQ(FileNames(doc), std::vector<std::string>{"real.shape3d"});
                        EXPECT_EQ(CountTraced(outcome, "File found "), 1u);
                        EXPECT_EQ(CountTraced(outcome, "Metadata found "), 0u);
                    }});
    PosixOnly(rows, "FIFOs and sockets");

    rows.push_back({"InputFolderThroughALink",
                    [](const fs::path& input) {
                        const fs::path real = input.parent_path() / "real-input";
                        Files({"pump.product"})(real);
                        fs::create_directory_symlink(real, input);
                    },
                    Expect::kDocument,
                    [](const Outcome&, const XmlDocument& doc) {
                        EXPECT_EQ(FileNames(doc), std::vector<std::string>{"pump.product"});
                    }});
    PosixOnly(rows, "a link on NTFS needs a right that tests do not have");

    // Inputs that cannot be listed -------------------------------------------------------------

    rows.push_back({"InputFolderMissing", [](const fs::path&) {}, Expect::kFailure});
    rows.push_back({"InputIsAFile",
                    [](const fs::path& input) { Put(input.parent_path(), Utf8(input.filename())); },
                    Expect::kFailure});
    rows.push_back(
        {"InputIsAFifo", [](const fs::path& input) { MakeFifo(input); }, Expect::kFailure});
    PosixOnly(rows, "FIFOs");
    rows.push_back({"InputIsABrokenLink",
                    [](const fs::path& input) { fs::create_symlink("nowhere", input); },
                    Expect::kFailure});
    PosixOnly(rows, "a link on NTFS needs a right that tests do not have");
    rows.push_back({"InputFolderUnreadable",
                    [](const fs::path& input) {
                        Files({"pump.product"})(input);
                        fs::permissions(input, fs::perms::none);
                    },
                    Expect::kFailure, nullptr, nullptr, true});
    PosixOnly(rows, "folder permissions and giving up root's rights");

    return rows;
}

// --- Running a row ------------------------------------------------------------------------

Outcome RunRow(const Row& row, const fs::path& input, const fs::path& output) {
    Outcome outcome;
    TraceLog::SetSink([&](std::string_view line) {
        outcome.trace.emplace_back(line);
        if (row.onTrace) row.onTrace(line, input);
    });
    OXESetLastErrorText("");
    {
        TALVXMLBuilder builder;
        OXEUnicodeString in(Utf8(input));
        OXEUnicodeString out(Utf8(output));
        int unused1 = 0, unused2 = 0;
        std::optional<ActAsNobody> nobody;
        if (row.unprivileged) {
            OpenToEveryone(output);
            nobody.emplace();
        }
        outcome.status = builder.convertIntoTALVXML(in, out, unused1, unused2);
    }
    TraceLog::SetSink(nullptr);
    outcome.error = OXEGetLastErrorText();
    outcome.document = ReadFile(output / "TALVXML.xml");
    outcome.leftover = EntriesOf(output);
    return outcome;
}

class HostileInput : public ::testing::TestWithParam<Row> {};

TEST_P(HostileInput, GivesAValidDocumentOrAFailure) {
    const Row& row = GetParam();
#ifdef _WIN32
    if (row.posixOnly != nullptr) GTEST_SKIP() << "POSIX only: " << row.posixOnly;
#endif
    if (row.slowUnderWine && UnderWine()) {
        GTEST_SKIP() << "too slow under Wine: each new file name is looked for in the whole folder";
    }
    TempDir root;
    TempDir output;
    const fs::path input = root.path() / "input";
    row.build(input);
    if (HasFatalFailure()) return;

    const Outcome outcome = RunRow(row, input, output.path());

    if (row.expect == Expect::kFailure) {
        EXPECT_LT(outcome.status, 0);
        EXPECT_TRUE(outcome.leftover.empty())
            << "the output folder holds " << outcome.leftover.front();
        EXPECT_TRUE(outcome.trace.empty()) << outcome.trace.front();
        EXPECT_NE(outcome.error.find(Utf8(input)), std::string::npos) << outcome.error;
#ifdef TALVXML_CLI_PATH
        // The command line: exit 1, one line on stderr that names the input folder.
        const fs::path cliOutput = output.path() / "cli";
        const bool unprivileged = row.unprivileged;
        const ChildResult cli = RunCli(
            {"convert", Utf8(input), Utf8(cliOutput)},
            !unprivileged ? std::function<void()>() : [] {
                if (!BecomeNobody()) _exit(3);
            });
        EXPECT_EQ(cli.exitCode, 1) << cli.err;
        EXPECT_EQ(cli.err.rfind("talvxml: ", 0), 0u) << cli.err;
        EXPECT_EQ(cli.err.find('\n'), cli.err.size() - 1) << cli.err;
        EXPECT_NE(cli.err.find(Utf8(input)), std::string::npos) << cli.err;
        EXPECT_TRUE(EntriesOf(cliOutput).empty());
#endif
        return;
    }

    ASSERT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(outcome.leftover, std::vector<std::string>{"TALVXML.xml"});
    ASSERT_FALSE(outcome.trace.empty());
    EXPECT_EQ(outcome.trace.back(), "Finished building TALVXML 0 ");
    const XmlDocument doc(outcome.document);
    ASSERT_TRUE(doc.ok()) << doc.error();
    if (row.expect == Expect::kDocument) {
        EXPECT_EQ(SchemaErrors(outcome.document), "");
    }
    if (row.check) row.check(outcome, doc);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileInput, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& row) { return row.param.label; });

// A conversion that a host thread makes.
struct HostJob {
    std::string in, out;
    long status = 1;

    void Run() {
        TALVXMLBuilder builder;
        OXEUnicodeString input(in), output(out);
        int unused1 = 0, unused2 = 0;
        status = builder.convertIntoTALVXML(input, output, unused1, unused2);
    }
};

// A host may run conversions on threads with small stacks (a thread pool's, or the C library's
// default on some systems, 128 KiB): a run keeps its blocks off the stack. On POSIX in a child,
// so that an overflow ends it and not the test; Windows has no fork, and the thread runs here.
TEST(HostileHost, AThreadWithASmallStackConverts) {
    TempDir input, output;
    input.Write("pump.product");
    input.Write("shaft.shape3d");
    input.Write("pump.csv", "\"UniqueID\";\"vq://K7\"\n\"Name\";\"Pump\"\n");
    HostJob job{input.str(), output.str()};
    constexpr std::size_t kStack = 64 * 1024;
#ifdef _WIN32
    // The stack reserved, not only the part committed at first, is 64 KiB.
    const HANDLE thread = CreateThread(
        nullptr, kStack,
        [](void* given) -> DWORD {
            static_cast<HostJob*>(given)->Run();
            return 0;
        },
        &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(job.status, 0) << OXEGetLastErrorText();
#else
    const ChildResult run = RunInChild([&]() -> int {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kStack);
        pthread_t thread;
        const auto body = [](void* given) -> void* {
            static_cast<HostJob*>(given)->Run();
            return nullptr;
        };
        if (pthread_create(&thread, &attributes, body, &job) != 0) return 3;
        pthread_join(thread, nullptr);
        return job.status == 0 ? 0 : 1;
    });
    EXPECT_EQ(run.signal, 0) << "the run overflowed its thread's stack";
    EXPECT_EQ(run.exitCode, 0) << run.err;
#endif
    EXPECT_EQ(EntriesOf(output.path()), std::vector<std::string>{"TALVXML.xml"});
}

} // namespace
