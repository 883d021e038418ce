// Every path a batch writes, in one place: OUTROOT, each component's output folder, the report and
// the failed list. Check looks at what each of them IS (its file identity, a link at its last
// element not followed) before anything is written, and compares it with every input folder,
// ROOT, every document and the list file; Make then makes OUTROOT and opens the record files,
// taking back whatever it made when a step fails or a signal stops it, so that a batch refused
// (or stopped) before it starts leaves everything as it was: no file emptied, no folder made.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/BatchEngine.h"
#include "system/OpenFolder.h"
#include "system/Signals.h"

namespace talvxml::cli {

// The paths a batch was given.
struct GivenPaths {
    std::string root;     // ROOT, or empty with a list
    std::string listFile; // the list ("-": standard input), or empty
    std::string outRoot;  // OUTROOT
    std::string report;   // --report FILE, or empty
    std::string failed;   // --failed FILE, or empty
};

class WrittenPaths {
public:
    // The most levels of OUTROOT that Make makes (its missing parents included).
    static constexpr std::size_t kMostMadeFolders = 64;
    // The slots of a SignalGuard that Make takes.
    static constexpr std::size_t kSlots = kMostMadeFolders + 2;

    WrittenPaths() = default;
    // Closes what Make opened and was not taken.
    ~WrittenPaths();
    WrittenPaths(const WrittenPaths&) = delete;
    WrittenPaths& operator=(const WrittenPaths&) = delete;

    // "" or the one line that refuses the batch (exit 2): OUTROOT is a link, no folder, lies
    // inside ROOT or is (or lies inside) a component's input folder; an output folder is a link,
    // is another's or another component's input folder; a record file is a link, a folder, a
    // file of several names, one of the documents or output folders, lies in an input folder, is
    // the list or the other record file, or cannot be created. Looks at the paths only.
    std::string Check(const GivenPaths& given, const std::vector<PlannedComponent>& plan);

    // After Check: makes OUTROOT (and its missing parents), then opens the report and the failed
    // list (creating them, or the existing files without emptying them until every one is open;
    // a FIFO waits for its reader). "" when done, or when `guard` asked to stop while it waited
    // or before the files were emptied (stopped() then true); else why not ("cannot create ...").
    // Either way but done, what it made is taken back. What it makes is registered with `guard`
    // until the batch starts (Started), so that a second signal takes it back too.
    std::string Make(SignalGuard& guard);
    bool stopped() const { return stopped_; }
    // Takes back what Make made (a stop after it, before the batch started).
    void TakeBack();
    // The batch starts: the record files are the batch's now, whatever ends it.
    void Started();

    // After Check: the descriptors Make opens that the batch keeps: OUTROOT and each folder
    // above it that Make makes, the report and the failed list.
    std::size_t DescriptorsMakeOpens() const;

    // After Make: OUTROOT, open; the record files' descriptors (-1 when not asked for; the caller
    // takes them over).
    const OpenFolder& outRoot() const { return *outRoot_; }
    int TakeReport() { return std::exchange(records_[0].fd, -1); }
    int TakeFailed() { return std::exchange(records_[1].fd, -1); }

private:
    // A record file as Check found it, and as Make opens it.
    struct Record {
        const char* option = "";
        std::string path;
        bool asked = false;
        int own = -1;                 // a descriptor of this process it names (/dev/stdout)
        std::optional<Located> place; // where it is, when it is no descriptor's
        bool inOutRoot = false;       // in OUTROOT, which Make makes first
        EntryInfo entry;              // what is there now
        int fd = -1;                  // once opened
        bool created = false;         // Make created it
        std::size_t slot = 0;         // its slot of the guard
    };

    std::string CheckOutRoot(const GivenPaths& given, const std::vector<PlannedComponent>& plan);
    std::string CheckOutputFolders(const std::vector<PlannedComponent>& plan);
    std::string CheckRecord(Record& record, const std::vector<PlannedComponent>& plan);
    std::string OpenRecord(Record& record, SignalGuard& guard);
    std::string Named(std::size_t component) const;

    const std::vector<PlannedComponent>* plan_ = nullptr;
    std::string outRootPath_;
    std::optional<Located> outRootPlace_;
    std::optional<OpenFolder> outRoot_;
    std::map<FileIdentity, std::size_t> inputs_;  // input folders, the first component of each
    std::map<FileIdentity, std::size_t> outputs_; // output folders that exist
    std::optional<FileIdentity> list_;            // the list file's, when it is a file
    Record records_[2];
    // A folder Make made, in the folder it was made in.
    struct Made {
        OpenFolder parent;
        std::string name;
        std::string path; // for the guard
    };
    std::vector<Made> made_; // outermost first
    std::size_t firstSlot_ = 0;
    SignalGuard* guard_ = nullptr;
    bool stopped_ = false;
};

} // namespace talvxml::cli
