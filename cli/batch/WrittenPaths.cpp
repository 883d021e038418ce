// The checks of every path a batch writes, by what each is, and the making of OUTROOT and the
// record files with everything taken back on a failure or a stop.
#include "batch/WrittenPaths.h"

#include <talvxml/Conversion.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/FileSystem.h"
#include "system/Waiting.h"

namespace talvxml::cli {

namespace {

// Whether two entry names name one entry of a folder: on Windows case is ignored ("talvxml.xml"
// is the document TALVXML.xml).
bool SameEntryName(std::string_view first, std::string_view second) {
    return sys::EntryNameKey(first) == sys::EntryNameKey(second);
}

// Whether two lists of names name the same entries, one by one.
bool SameEntryNames(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    return std::equal(
        first.begin(), first.end(), second.begin(), second.end(),
        [](const std::string& a, const std::string& b) { return SameEntryName(a, b); });
}

// How often a record file that is a FIFO without a reader is tried again.
constexpr int kReaderPollMilliseconds = 10;

std::string LinkRefused(const std::string& what, const EntryInfo& entry) {
    return what + " is a symbolic link" +
           (entry.target.empty() ? std::string() : " (to '" + entry.target + "')") +
           ": the batch writes nothing through a link; give what it names, or another name";
}

} // namespace

WrittenPaths::~WrittenPaths() {
    for (Record& record : records_) CloseFile(std::exchange(record.fd, -1));
}

std::string WrittenPaths::Named(std::size_t component) const {
    const PlannedComponent& c = (*plan_)[component];
    return "component '" + c.name + "' ('" + c.input + "')";
}

std::string WrittenPaths::Check(const GivenPaths& given,
                                const std::vector<PlannedComponent>& plan) {
    plan_ = &plan;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (const auto id = IdentityOf(plan[i].input)) inputs_.emplace(*id, i);
    }
    if (given.listFile == "-") {
        const EntryInfo standardInput = DescribeDescriptor(0);
        if (standardInput.kind == EntryKind::kFile) list_ = standardInput.identity;
    } else if (!given.listFile.empty()) {
        list_ = IdentityOf(given.listFile);
    }
    if (std::string why = CheckOutRoot(given, plan); !why.empty()) return why;
    if (std::string why = CheckOutputFolders(plan); !why.empty()) return why;
    records_[0].option = "--report";
    records_[0].path = given.report;
    records_[1].option = "--failed";
    records_[1].path = given.failed;
    for (Record& record : records_) {
        record.asked = !record.path.empty();
        if (!record.asked) continue;
        if (std::string why = CheckRecord(record, plan); !why.empty()) return why;
    }
    // The report and the failed list in one file would be neither.
    const Record& report = records_[0];
    const Record& failed = records_[1];
    if (report.asked && failed.asked) {
        const bool bothThere =
            report.entry.kind != EntryKind::kMissing && failed.entry.kind != EntryKind::kMissing;
        const bool sameFile = bothThere && report.entry.identity == failed.entry.identity;
        const bool sameNew = !bothThere && report.place && failed.place &&
                             report.inOutRoot == failed.inOutRoot &&
                             SameEntryNames(report.place->missing, failed.place->missing) &&
                             report.place->parent.Identity() == failed.place->parent.Identity() &&
                             SameEntryName(report.place->name, failed.place->name);
        if (sameFile || sameNew) {
            return "--report and --failed name the same file '" + failed.path + "'";
        }
    }
    return "";
}

std::string WrittenPaths::CheckOutRoot(const GivenPaths& given,
                                       const std::vector<PlannedComponent>& plan) {
    outRootPath_ = given.outRoot;
    const std::string quoted = "'" + given.outRoot + "'";
    std::string error;
    outRootPlace_ = OpenFolder::Locate(given.outRoot, error);
    if (!outRootPlace_) return "cannot create output folder " + quoted + ": " + error;
    const EntryInfo& entry = outRootPlace_->entry;
    if (entry.kind == EntryKind::kLink) return LinkRefused("OUTROOT " + quoted, entry);
    if (entry.kind == EntryKind::kFile || entry.kind == EntryKind::kOther) {
        return "cannot create output folder " + quoted + ": " + std::strerror(EEXIST);
    }
    if (entry.kind == EntryKind::kFolder) {
        outRoot_ = outRootPlace_->parent.OpenSub(outRootPlace_->name, error);
        if (!outRoot_) return "cannot open output folder " + quoted + ": " + error;
    }
    // OUTROOT and the folders above it (above the deepest of them that exists, when it does
    // not), against ROOT and the input folders, as cp refuses to copy a folder into itself.
    const std::optional<FileIdentity> root =
        given.root.empty() ? std::nullopt : IdentityOf(given.root);
    const std::vector<FileIdentity> above =
        (outRoot_ ? *outRoot_ : outRootPlace_->parent).IdentitiesUpToRoot();
    for (std::size_t level = 0; level < above.size(); ++level) {
        const bool itself = outRoot_ && level == 0;
        // OUTROOT that is ROOT converts each component into its own folder, as `convert X X`.
        if (root && above[level] == *root && !itself) {
            return "OUTROOT " + quoted + " lies inside ROOT '" + given.root +
                   "', whose sub-folders are the components: the batch would convert into the "
                   "catalog it reads (as cp refuses to copy a folder into itself); give an "
                   "OUTROOT outside ROOT";
        }
        if (const auto input = inputs_.find(above[level]); input != inputs_.end()) {
            return "OUTROOT " + quoted + (itself ? " is" : " lies inside") +
                   " the input folder of " + Named(input->second) +
                   ": the batch would write its output folders into a component it reads (as "
                   "cp refuses to copy a folder into itself); give an OUTROOT outside it";
        }
    }
    (void)plan;
    return "";
}

std::string WrittenPaths::CheckOutputFolders(const std::vector<PlannedComponent>& plan) {
    if (!outRoot_) return ""; // all of them new
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const EntryInfo entry = outRoot_->Look(plan[i].name);
        if (entry.kind == EntryKind::kLink) {
            return LinkRefused("the output folder '" + plan[i].outputFolder + "' of " + Named(i),
                               entry);
        }
        // A file in the way fails that component alone, as any folder that cannot be made.
        if (entry.kind != EntryKind::kFolder) continue;
        if (const auto [at, added] = outputs_.emplace(entry.identity, i); !added) {
            return "the output folders '" + plan[at->second].outputFolder + "' and '" +
                   plan[i].outputFolder + "' are one folder, so " + Named(at->second) + " and " +
                   Named(i) + " would write one document";
        }
        // Its own input folder is fine, as `convert X X` is.
        if (const auto input = inputs_.find(entry.identity);
            input != inputs_.end() && input->second != i) {
            return "the output folder '" + plan[i].outputFolder + "' of " + Named(i) +
                   " is the input folder of " + Named(input->second);
        }
    }
    return "";
}

std::string WrittenPaths::CheckRecord(Record& record, const std::vector<PlannedComponent>& plan) {
    const std::string refused = std::string(record.option) + " '" + record.path + "' ";
    const std::string cannot = "cannot create '" + record.path + "': ";
    record.own = OwnDescriptorNamed(record.path);
    std::optional<FileIdentity> folder; // the folder it lies in, when known
    std::string name;
    if (record.own >= 0) {
        // What the shell opened for this process (a redirection, a process substitution).
        record.entry = DescribeDescriptor(record.own);
        if (record.entry.kind == EntryKind::kMissing) return cannot + std::strerror(EBADF);
        if (!DescriptorWritable(record.own)) return refused + "is not open for writing";
        // A file opened on the catalog (`3>>comp/pump.csv`, `>> out/pump/TALVXML.xml`) is
        // that file, and checked as its path would be.
        if (record.entry.kind == EntryKind::kFile) {
            if (std::optional<DescriptorPlace> where = PlaceOfDescriptor(record.own)) {
                folder = where->folder;
                name = std::move(where->name);
            }
        }
    } else {
        std::string error;
        record.place = OpenFolder::Locate(record.path, error);
        if (!record.place) return cannot + error;
        Located& place = *record.place;
        name = place.name;
        if (!place.missing.empty() || place.name == "." || place.name == "..") {
            // Only a file in OUTROOT may lie in a folder that does not exist yet: Make makes it.
            std::vector<std::string> outRootNames = outRootPlace_->missing;
            outRootNames.push_back(outRootPlace_->name);
            record.inOutRoot = !outRoot_ && SameEntryNames(place.missing, outRootNames) &&
                               place.parent.Identity() == outRootPlace_->parent.Identity();
            if (!record.inOutRoot) {
                return cannot + std::strerror(place.missing.empty() ? EISDIR : ENOENT);
            }
        } else {
            folder = place.parent.Identity();
            record.inOutRoot = outRoot_ && *folder == outRoot_->Identity();
        }
        record.entry = place.entry;
        switch (record.entry.kind) {
        case EntryKind::kLink:
            return LinkRefused(std::string(record.option) + " '" + record.path + "'", record.entry);
        case EntryKind::kFolder: return cannot + std::strerror(EISDIR);
        default: break;
        }
    }
    if (folder) {
        if (const auto input = inputs_.find(*folder); input != inputs_.end()) {
            return refused + "lies in the input folder of " + Named(input->second) +
                   ", where it would be read as one of its files";
        }
        if (const auto output = outputs_.find(*folder);
            output != outputs_.end() &&
            (SameEntryName(name, kDocumentName) || IsTemporaryDocumentName(name))) {
            if (SameEntryName(name, kDocumentName)) {
                return refused + "is the document of " + Named(output->second) +
                       ", which the batch replaces";
            }
            return refused + "has the form of a temporary document of " + Named(output->second) +
                   ", which the batch removes";
        }
    }
    if (record.inOutRoot) {
        for (std::size_t i = 0; i < plan.size(); ++i) {
            if (SameEntryName(plan[i].name, name)) {
                return refused + "is the output folder of " + Named(i) + " in OUTROOT";
            }
        }
    }
    if (record.entry.kind != EntryKind::kFile) return ""; // new, a FIFO, a device
    const FileIdentity& self = record.entry.identity;
    if (list_ && self == *list_) return refused + "is the list file, which it would replace";
    // By identity: another name of a document (a hard link, another spelling of its path).
    const bool known = self.file != 0 || self.fileHigh != 0;
    for (std::size_t i = 0; i < plan.size() && known; ++i) {
        if (IdentityOf(plan[i].document) == self) {
            return refused + "is the document of " + Named(i) + ", which the batch replaces";
        }
    }
    if (self.links > 1) {
        // A file of several names: another of them may be a file of the catalog.
        return refused + "has " + std::to_string(self.links) +
               " names (hard links), and another of them may be a file of the catalog, which "
               "the batch would empty: give a file of one name, or a new one";
    }
    return "";
}

std::string WrittenPaths::Make(SignalGuard& guard) {
    guard_ = &guard;
    firstSlot_ = guard.Reserve(kSlots);
    for (std::size_t r = 0; r < 2; ++r) records_[r].slot = firstSlot_ + kMostMadeFolders + r;
    // OUTROOT, one level at a time, each registered as soon as it is made.
    if (!outRoot_) {
        std::vector<std::string> names = outRootPlace_->missing;
        names.push_back(outRootPlace_->name);
        if (names.size() > kMostMadeFolders) {
            return "cannot create output folder '" + outRootPath_ +
                   "': " + std::strerror(ENAMETOOLONG);
        }
        made_.reserve(names.size()); // the paths never move while the guard may read them
        std::optional<OpenFolder> at = std::move(outRootPlace_->parent);
        for (const std::string& name : names) {
            std::string error;
            const bool made = at->MakeFolder(name, error);
            std::optional<OpenFolder> next =
                error.empty() ? at->OpenSub(name, error) : std::optional<OpenFolder>();
            if (!next) {
                TakeBack();
                return "cannot create output folder '" + outRootPath_ + "': " + error;
            }
            // One that was there already (another process was quicker) is not the batch's.
            if (made) {
                made_.push_back({std::move(*at), name, next->path()});
                guard.Set(firstSlot_ + made_.size() - 1, Removal::kEmptyFolder,
                          made_.back().path.c_str());
            }
            at = std::move(next);
        }
        outRoot_ = std::move(at);
    }
    for (Record& record : records_) {
        if (!record.asked) continue;
        std::string problem = OpenRecord(record, guard);
        if (!problem.empty() || stopped_) {
            TakeBack();
            return problem;
        }
    }
    // Last, once every one is open and no stop came: the existing files emptied.
    if (guard.stopRequested().load()) {
        stopped_ = true;
        TakeBack();
        return "";
    }
    for (Record& record : records_) {
        if (record.fd < 0 || record.created || record.own >= 0) continue;
        if (record.entry.kind == EntryKind::kFile && EmptyFile(record.fd) != 0) {
            const int error = errno;
            TakeBack();
            return "cannot create '" + record.path + "': " + std::strerror(error);
        }
    }
    return "";
}

std::string WrittenPaths::OpenRecord(Record& record, SignalGuard& guard) {
    const std::string cannot = "cannot create '" + record.path + "': ";
    if (record.own >= 0) {
        record.fd = CopyDescriptor(record.own);
        return record.fd < 0 ? cannot + std::strerror(errno) : "";
    }
    const OpenFolder& folder = record.inOutRoot ? *outRoot_ : record.place->parent;
    const std::string& name = record.place->name;
    if (record.entry.kind == EntryKind::kMissing) {
        record.fd = folder.CreateNewFile(name);
        if (record.fd < 0) return cannot + std::strerror(errno);
        record.created = true;
        guard.Set(record.slot, Removal::kFile, record.path.c_str());
        return "";
    }
    for (;;) {
        record.fd = folder.OpenExisting(name);
        if (record.fd >= 0 || errno != ENXIO) break;
        // A FIFO without a reader: waited for until a stop.
        if (!Pause(kReaderPollMilliseconds, &guard.stopRequested())) {
            stopped_ = true;
            return "";
        }
    }
    if (record.fd < 0) return cannot + std::strerror(errno);
    const EntryInfo opened = DescribeDescriptor(record.fd);
    if (opened.kind != record.entry.kind ||
        (opened.kind == EntryKind::kFile && !(opened.identity == record.entry.identity))) {
        return cannot + "it was replaced while the batch looked at it";
    }
    WaitOnWrites(record.fd);
    return "";
}

void WrittenPaths::TakeBack() {
    for (Record& record : records_) {
        CloseFile(std::exchange(record.fd, -1));
        if (!record.created) continue;
        const OpenFolder& folder = record.inOutRoot ? *outRoot_ : record.place->parent;
        (void)folder.RemoveFile(record.place->name);
        record.created = false;
        if (guard_ != nullptr) guard_->Unset(record.slot);
    }
    // The folders made, innermost first, each only while it is empty.
    for (std::size_t i = made_.size(); i > 0; --i) {
        (void)made_[i - 1].parent.RemoveFolder(made_[i - 1].name);
        if (guard_ != nullptr) guard_->Unset(firstSlot_ + i - 1);
    }
    made_.clear();
}

std::size_t WrittenPaths::DescriptorsMakeOpens() const {
    std::size_t count = 0;
    if (!outRoot_ && outRootPlace_) count += outRootPlace_->missing.size() + 1;
    for (const Record& record : records_) count += record.asked ? 1 : 0;
    return count;
}

void WrittenPaths::Started() {
    if (guard_ == nullptr) return;
    for (Record& record : records_) guard_->Unset(record.slot);
}

} // namespace talvxml::cli
