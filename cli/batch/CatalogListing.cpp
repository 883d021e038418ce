// The catalog's components: a folder's sub-folders through the file-system seam, or a list file
// read and decoded (system/ListFile.h), each component with a folder name of its own.
#include "batch/CatalogListing.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/FileSystem.h"
#include "system/ListFile.h"

namespace talvxml::cli {

namespace {

// Two components whose output folders are one: the same name, or names that the system takes for
// one (sys::EntryNameKey). `describe(first, second)` says who they are; "" when there are none.
template <class Describe>
std::string OneOutputFolderTwice(const std::vector<BatchComponent>& components, Describe describe) {
    std::unordered_map<std::string, std::size_t> byKey;
    byKey.reserve(components.size());
    for (std::size_t i = 0; i < components.size(); ++i) {
        const auto [first, inserted] = byKey.emplace(sys::EntryNameKey(components[i].name), i);
        if (!inserted) return describe(components[first->second], components[i]);
    }
    return "";
}

// What makes two names one, when they are not the same bytes.
std::string CaseNote(const BatchComponent& first, const BatchComponent& second) {
    return first.name == second.name
               ? std::string()
               : " ('" + first.name + "' and '" + second.name +
                     "' are one name on this system, whose folder names ignore case)";
}

} // namespace

std::string ListComponents(const std::string& root, std::vector<BatchComponent>& components) {
    std::vector<sys::FolderEntry> entries;
    if (const std::error_code error = sys::ListFolder(root, entries)) {
        return "cannot list folder '" + root + "': " + error.message();
    }
    for (const sys::FolderEntry& entry : entries) {
        std::string input = sys::JoinPath(root, entry.name);
        if (entry.kind == sys::FileKind::kLink) {
            // A link to a folder counts as the folder; a broken link or a link to a file does not.
            sys::FileStatus status;
            if (sys::Status(input, status) || status.kind != sys::FileKind::kFolder) continue;
        } else if (entry.kind != sys::FileKind::kFolder) {
            continue;
        }
        components.push_back({entry.name, std::move(input)});
    }
    return OneOutputFolderTwice(
        components, [&root](const BatchComponent& first, const BatchComponent& second) {
            return "the sub-folders '" + first.name + "' and '" + second.name + "' of ROOT '" +
                   root + "' would write one output folder under OUTROOT" +
                   CaseNote(first, second) + ": convert them in batches of their own";
        });
}

std::string ReadComponentList(const std::string& listFile, ListFormat format,
                              std::vector<BatchComponent>& components,
                              const std::atomic<bool>* stop) {
    const bool lines = format == ListFormat::kLines;
    const std::string label =
        listFile == "-" ? "list on standard input" : "list file '" + listFile + "'";
    const std::string entry = lines ? "line" : "entry";
    const ListReading reading =
        ReadList(listFile, lines ? ListSeparator::kLine : ListSeparator::kNul, stop);
    if (reading.stopped) return ""; // the caller ends the batch
    if (!reading.failure.empty()) return "cannot read " + label + ": " + reading.failure;
    const ListDecoding& decoding = reading.decoding;
    if (!decoding.ok()) {
        return label + " " + entry + " " + std::to_string(decoding.problemLine) + " " +
               decoding.problem;
    }
    components.reserve(decoding.entries.size());
    for (const ListEntry& listed : decoding.entries) {
        std::string name = ListEntryName(listed.folder);
        if (name.empty()) {
            std::string problem = label;
            problem.append(" ").append(entry).append(" ").append(std::to_string(listed.line));
            problem.append(": '").append(listed.folder);
            return problem.append("' has no folder name to use under OUTROOT");
        }
        components.push_back({std::move(name), listed.folder, listed.line});
    }
    return OneOutputFolderTwice(
        components, [&](const BatchComponent& first, const BatchComponent& second) {
            return label + " " + (lines ? "lines " : "entries ") + std::to_string(first.line) +
                   " and " + std::to_string(second.line) + " both name a folder '" + second.name +
                   "'" + CaseNote(first, second) +
                   ": each component needs a folder name of its own under OUTROOT";
        });
}

std::string CannotBeListed(const std::string& folder, ListFormat format) {
    if (format == ListFormat::kNul) {
        if (folder.find('\0') != std::string::npos) return "it holds a NUL byte";
        return "";
    }
    if (folder.find('\n') != std::string::npos) return "it holds a newline";
    if (!folder.empty() && folder.back() == '\r') return "it ends in a carriage return";
    return "";
}

void PutListEntry(ByteSink& out, std::string_view folder, ListFormat format) {
    // A line starting with "#" would be read back as a comment; "./#..." is the same folder.
    if (format == ListFormat::kLines && !folder.empty() && folder.front() == '#') out.Put("./");
    out.Put(folder);
    out.Put(format == ListFormat::kLines ? '\n' : '\0');
}

} // namespace talvxml::cli
