// The catalog's components: a folder's sub-folders, or a list file read line by line or by NUL.
#include "batch/CatalogListing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <system_error>

#include "system/Utf8Path.h"

namespace fs = std::filesystem;

namespace talvxml::cli {

std::string ListComponents(const fs::path& root, const fs::path& outRoot,
                           std::vector<BatchComponent>& components) {
    std::error_code error;
    fs::directory_iterator it(root, error);
    if (error) return "cannot list folder '" + Utf8FromPath(root) + "': " + error.message();
    std::error_code outError;
    const bool outExists = fs::exists(outRoot, outError);
    // Each folder as ROOT joined with "/" and its name, on every system (Windows takes it too),
    // so that the report and the failed list read alike.
    std::string prefix = Utf8FromPath(root);
    if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code kindError;
        if (!entry.is_directory(kindError)) continue;
        std::error_code sameError;
        if (outExists && fs::equivalent(entry.path(), outRoot, sameError)) continue;
        const std::string name = Utf8FromPath(entry.path().filename());
        components.push_back({name, PathFromUtf8(prefix + name)});
    }
    if (error) return "cannot list folder '" + Utf8FromPath(root) + "': " + error.message();
    std::sort(components.begin(), components.end(),
              [](const BatchComponent& a, const BatchComponent& b) { return a.name < b.name; });
    return "";
}

namespace {

// The whole of `file` into `text`; "" or why it could not be read (a closed standard input, a
// folder, an I/O error), which is never taken for the end of the list.
std::string ReadAll(std::FILE* file, std::string& text) {
    char block[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file);
        text.append(block, got);
        if (got == sizeof block) continue;
        if (std::ferror(file) != 0) return std::strerror(errno != 0 ? errno : EIO);
        return "";
    }
}

} // namespace

std::string ReadComponentList(const std::string& listFile, ListFormat format,
                              std::vector<BatchComponent>& components) {
    const bool fromStdin = listFile == "-";
    const std::string label = fromStdin ? "list on standard input" : "list file '" + listFile + "'";
    std::FILE* file = fromStdin ? stdin : std::fopen(listFile.c_str(), "rb");
    if (file == nullptr) return "cannot read " + label + ": " + std::strerror(errno);
    std::string all;
    errno = 0;
    const std::string readError = ReadAll(file, all);
    if (!fromStdin) (void)std::fclose(file); // read only: nothing to lose
    if (!readError.empty()) return "cannot read " + label + ": " + readError;
    const bool lines = format == ListFormat::kLines;
    // A list of lines saved by an editor that marks UTF-8 (a byte-order mark) begins with it.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::string_view rest(all);
    if (lines && rest.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        rest.remove_prefix(kByteOrderMark.size());
    }
    const char end = lines ? '\n' : '\0';
    const std::string entry = lines ? "line" : "entry";
    const std::string entries = lines ? "lines" : "entries";
    std::map<std::string, std::size_t> numberOfName;
    for (std::size_t number = 1; !rest.empty(); ++number) {
        const std::size_t at = rest.find(end);
        std::string text(rest.substr(0, at));
        rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + 1);
        if (lines && !text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || (lines && text.front() == '#')) continue;
        std::string folder = text;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string name = Utf8FromPath(PathFromUtf8(folder).filename());
        if (name.empty() || name == "." || name == ".." || name == "/") {
            std::string problem = label;
            problem += " " + entry + " " + std::to_string(number) + ": '";
            problem += text;
            problem += "' has no folder name to use under OUTROOT";
            return problem;
        }
        const auto [first, inserted] = numberOfName.emplace(name, number);
        if (!inserted) {
            std::string problem = label;
            problem += " " + entries + " " + std::to_string(first->second);
            problem += " and " + std::to_string(number) + " both name a folder '";
            problem += name;
            problem += "': each component needs a folder name of its own under OUTROOT";
            return problem;
        }
        components.push_back({name, PathFromUtf8(text)});
    }
    return "";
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
