// The catalog's components: a folder's sub-folders, or a list file read line by line or by NUL.
#include "CatalogListing.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace talvxml::cli {

// Finds the components of a batch, either as the sub-folders of a root or from a list, and writes
// list entries that can be read back. ListComponents and ReadComponentList append to the caller's
// vector and return an empty string on success or else the error text; entries appended before an
// error stay in the vector. CannotBeListed and PutListEntry are the writing side of
// ReadComponentList, so the three must agree on separators, comments and carriage returns.
std::string ListComponents(const fs::path& root, const fs::path& outRoot,
                           std::vector<BatchComponent>& components) {
    std::error_code error;
    fs::directory_iterator it(root, error);
    if (error) return "cannot list folder '" + root.string() + "': " + error.message();
    std::error_code outError;
    const bool outExists = fs::exists(outRoot, outError);
    // A failed increment sets `error` and makes the iterator the end one, so the loop stops and
    // the check after it reports a listing cut short.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code kindError;
        if (!entry.is_directory(kindError)) continue;
        std::error_code sameError;
        // An OUTROOT inside ROOT would otherwise be taken for a component. The comparison is by
        // file identity, so a different spelling of the path still matches.
        if (outExists && fs::equivalent(entry.path(), outRoot, sameError)) continue;
        components.push_back({entry.path().filename().string(), entry.path()});
    }
    if (error) return "cannot list folder '" + root.string() + "': " + error.message();
    // Directory order is unspecified; sorting by name gives the same plan on every run.
    std::sort(components.begin(), components.end(),
              [](const BatchComponent& a, const BatchComponent& b) { return a.name < b.name; });
    return "";
}

std::string ReadComponentList(const std::string& listFile, ListFormat format,
                              std::vector<BatchComponent>& components) {
    const bool fromStdin = listFile == "-";
    const std::string label = fromStdin ? "list on standard input" : "list file '" + listFile + "'";
    std::ifstream file;
    if (!fromStdin) {
        file.open(listFile, std::ios::binary);
        if (!file) return "cannot read " + label;
    }
    std::istream& in = fromStdin ? std::cin : file;
    const bool lines = format == ListFormat::kLines;
    const std::string entry = lines ? "line" : "entry";
    const std::string entries = lines ? "lines" : "entries";
    std::map<std::string, std::size_t> numberOfName;
    std::string text;
    for (std::size_t number = 1; std::getline(in, text, lines ? '\n' : '\0'); ++number) {
        if (lines && !text.empty() && text.back() == '\r') text.pop_back();
        // With NUL separators a leading '#' is an ordinary part of a name.
        if (text.empty() || (lines && text.front() == '#')) continue;
        std::string folder = text;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // The trailing slashes had to go first: `parts/a/` has an empty filename, `parts/a` gives
        // `a`.
        const std::string name = fs::path(folder).filename().string();
        if (name.empty() || name == "." || name == ".." || name == "/") {
            std::string problem = label;
            problem += " " + entry + " " + std::to_string(number) + ": '";
            problem += text;
            problem += "' has no folder name to use under OUTROOT";
            return problem;
        }
        // Two folders such as x/a and y/a would share OUTROOT/a. emplace keeps the first entry, so
        // at->second is the earlier number.
        const auto [at, inserted] = numberOfName.emplace(name, number);
        if (!inserted) {
            std::string problem = label;
            problem += " " + entries + " " + std::to_string(at->second);
            problem += " and " + std::to_string(number) + " both name a folder '";
            problem += name;
            problem += "': each component needs a folder name of its own under OUTROOT";
            return problem;
        }
        components.push_back({name, fs::path(text)});
    }
    // Reaching the end of input sets eof and fail but not bad, so only a real read error is
    // reported.
    if (in.bad()) return "cannot read " + label;
    return "";
}

// Returns why `folder` would not survive a round trip, or an empty string. A newline would split
// the entry in two, and ReadComponentList strips a final '\r'.
std::string CannotBeListed(const std::string& folder, ListFormat format) {
    if (format == ListFormat::kNul) {
        if (folder.find('\0') != std::string::npos) return "it holds a NUL byte";
        return "";
    }
    if (folder.find('\n') != std::string::npos) return "it holds a newline";
    if (!folder.empty() && folder.back() == '\r') return "it ends in a carriage return";
    return "";
}

// Does not check the text itself; CannotBeListed is the test for that. In line format `#a` is
// written as `./#a`, whose filename is still `#a`.
void PutListEntry(ByteSink& out, std::string_view folder, ListFormat format) {
    // A line starting with "#" would be read back as a comment; "./#..." is the same folder.
    if (format == ListFormat::kLines && !folder.empty() && folder.front() == '#') out.Put("./");
    out.Put(folder);
    out.Put(format == ListFormat::kLines ? '\n' : '\0');
}

} // namespace talvxml::cli
