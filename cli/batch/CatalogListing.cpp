// The catalog's components: a folder's sub-folders, or a list file read line by line or by NUL.
#include "batch/CatalogListing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "system/ListFile.h"
#include "system/Utf8Path.h"
#include "system/Waiting.h"

namespace fs = std::filesystem;

namespace talvxml::cli {

std::string ListComponents(const fs::path& root, std::vector<BatchComponent>& components) {
    std::error_code error;
    fs::directory_iterator it(root, error);
    if (error) return "cannot list folder '" + Utf8FromPath(root) + "': " + error.message();
    // Each folder as ROOT joined with "/" and its name, on every system (Windows takes it too),
    // so that the report and the failed list read alike.
    std::string prefix = Utf8FromPath(root);
    if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code kindError;
        if (!entry.is_directory(kindError)) continue;
        const std::string name = Utf8FromPath(entry.path().filename());
        components.push_back({name, PathFromUtf8(prefix + name)});
    }
    if (error) return "cannot list folder '" + Utf8FromPath(root) + "': " + error.message();
    std::sort(components.begin(), components.end(),
              [](const BatchComponent& a, const BatchComponent& b) { return a.name < b.name; });
    return "";
}

namespace {

// The list as it arrives, block by block, from a file, a pipe or a FIFO. A FIFO is opened without
// waiting for its writer, and every read waits only while the batch is not stopped.
class ListSource {
public:
    // Opens `listFile` ("-": standard input); `problem` says why it cannot be.
    ListSource(const std::string& listFile, std::string& problem)
        : fd_(listFile == "-" ? 0 : OpenListFile(listFile)), own_(listFile != "-") {
        if (fd_ < 0) problem = std::strerror(errno);
    }
    ~ListSource() {
        if (own_ && fd_ >= 0) (void)CloseListFile(fd_); // read only: nothing to lose
    }
    ListSource(const ListSource&) = delete;
    ListSource& operator=(const ListSource&) = delete;

    // Up to `size` bytes into `into`: how many, 0 at the end, -1 with errno (a closed standard
    // input, a folder, an I/O error, which is never taken for the end of the list), or -2 when
    // `stop` became true first.
    long Read(char* into, std::size_t size, const std::atomic<bool>* stop) {
        for (;;) {
            if (!WaitToRead(fd_, stop)) return -2;
            const long got = ReadListFile(fd_, into, size);
            if (got >= 0 || (errno != EINTR && errno != EAGAIN)) return got;
        }
    }

private:
    int fd_;
    bool own_;
};

// The entries of a list, one at a time, each checked as it is found.
class ListEntries {
public:
    ListEntries(std::string label, ListFormat format, std::vector<BatchComponent>& components)
        : label_(std::move(label)),
          lines_(format == ListFormat::kLines),
          entry_(lines_ ? "line" : "entry"),
          components_(components) {}

    // The next piece of the list; "" or what refuses the list.
    std::string Add(std::string_view piece) {
        const char end = lines_ ? '\n' : '\0';
        while (!piece.empty()) {
            const std::size_t at = piece.find(end);
            const std::string_view part = piece.substr(0, at);
            if (partial_.size() + part.size() > kMostListEntryBytes) return TooLong();
            partial_.append(part);
            if (at == std::string_view::npos) break;
            piece.remove_prefix(at + 1);
            if (std::string problem = Entry(); !problem.empty()) return problem;
        }
        return "";
    }
    // The end of the list: its last entry when it has no separator after it.
    std::string End() {
        if (partial_.empty()) return "";
        return Entry();
    }

private:
    std::string TooLong() const {
        return label_ + " " + entry_ + " " + std::to_string(number_ + 1) + " is longer than " +
               std::to_string(kMostListEntryBytes) +
               " bytes, the longest path a folder can have (PATH_MAX)";
    }

    std::string Entry() {
        ++number_;
        std::string text = std::move(partial_);
        partial_.clear();
        if (number_ > kMostListEntries) {
            return label_ + " has more than " + std::to_string(kMostListEntries) + " " +
                   (lines_ ? "lines" : "entries") + " (" + entry_ + " " + std::to_string(number_) +
                   "): split it into lists of fewer";
        }
        // A list of lines saved by an editor that marks UTF-8 (a byte-order mark) begins with it.
        constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        if (lines_ && number_ == 1 && text.starts_with(kByteOrderMark)) {
            text.erase(0, kByteOrderMark.size());
        }
        if (lines_ && !text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || (lines_ && text.front() == '#')) return "";
        std::string folder = text;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string name = Utf8FromPath(PathFromUtf8(folder).filename());
        if (name.empty() || name == "." || name == ".." || name == "/") {
            return label_ + " " + entry_ + " " + std::to_string(number_) + ": '" + text +
                   "' has no folder name to use under OUTROOT";
        }
        const auto [first, inserted] = numberOfName_.emplace(name, number_);
        if (!inserted) {
            return label_ + " " + (lines_ ? "lines" : "entries") + " " +
                   std::to_string(first->second) + " and " + std::to_string(number_) +
                   " both name a folder '" + name +
                   "': each component needs a folder name of its own under OUTROOT";
        }
        components_.push_back({name, PathFromUtf8(text)});
        return "";
    }

    std::string label_;
    bool lines_;
    std::string entry_;
    std::vector<BatchComponent>& components_;
    std::string partial_; // the entry read so far
    std::size_t number_ = 0;
    std::unordered_map<std::string, std::size_t> numberOfName_;
};

} // namespace

std::string ReadComponentList(const std::string& listFile, ListFormat format,
                              std::vector<BatchComponent>& components,
                              const std::atomic<bool>* stop) {
    const bool fromStdin = listFile == "-";
    const std::string label = fromStdin ? "list on standard input" : "list file '" + listFile + "'";
    std::string problem;
    ListSource source(listFile, problem);
    if (!problem.empty()) return "cannot read " + label + ": " + problem;
    ListEntries entries(label, format, components);
    std::vector<char> block(64 * 1024);
    for (;;) {
        const long got = source.Read(block.data(), block.size(), stop);
        if (got == -2) return ""; // stopped: the caller ends the batch
        if (got < 0) return "cannot read " + label + ": " + std::strerror(errno);
        if (got == 0) return entries.End();
        problem = entries.Add(std::string_view(block.data(), static_cast<std::size_t>(got)));
        if (!problem.empty()) return problem;
    }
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
