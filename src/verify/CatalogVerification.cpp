// Many documents: every <root>/<name>/TALVXML.xml of a catalog, checked on worker threads and
// handed back in name order.
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "DocumentVerifier.h"
#include "FileSystem.h"
#include "FormatNames.h"
#include "Problems.h"
#include "UsableProcessors.h"
#include "Utf8Path.h"
#include "XmlStream.h"

namespace talvxml {

namespace {

// The sub-folders of `root` (a link to a folder counts as one), in the order of their names'
// bytes, whatever they are called (on Windows also CON, nul.d or a name ending in a dot).
bool ListFolders(const std::string& root, std::vector<std::string>& names, std::string& error) {
    std::vector<sys::FolderEntry> entries;
    if (const std::error_code code = sys::ListFolder(root, entries)) {
        error = code.message();
        return false;
    }
    for (sys::FolderEntry& entry : entries) {
        sys::FileStatus status;
        if (entry.kind == sys::FileKind::kFolder ||
            (entry.kind == sys::FileKind::kLink && !sys::Status(root + "/" + entry.name, status) &&
             status.kind == sys::FileKind::kFolder)) {
            names.push_back(std::move(entry.name));
        }
    }
    return true;
}

// The documents being checked, and those checked but not yet handed back; workers take the
// next name while it is within `window` of the next one to hand back, so that memory stays
// bounded whatever the order in which documents finish.
class Work {
public:
    Work(std::size_t count, std::size_t window) : results_(count), window_(window) {}

    // The next index to check, or false when there is none left.
    bool Take(std::size_t& index) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            return cancelled_ || next_ >= results_.size() || next_ < handed_ + window_;
        });
        if (cancelled_ || next_ >= results_.size()) return false;
        index = next_++;
        return true;
    }
    void Put(std::size_t index, CatalogDocument document) {
        const std::lock_guard lock(mutex_);
        results_[index] = std::move(document);
        changed_.notify_all();
    }
    // The result at `index` once it is there; frees its place.
    CatalogDocument Wait(std::size_t index) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return results_[index].has_value(); });
        CatalogDocument document = std::move(*results_[index]);
        results_[index].reset();
        handed_ = index + 1;
        changed_.notify_all();
        return document;
    }

    // No more indexes are handed out.
    void Cancel() {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<CatalogDocument>> results_;
    std::size_t window_;
    std::size_t next_ = 0;
    std::size_t handed_ = 0;
    bool cancelled_ = false;
};

} // namespace

std::size_t DocumentVerifier::VerifyCatalog(
    const std::string& root, const std::string& inputRoot, unsigned jobs,
    const std::function<void(const CatalogDocument&)>& done) const {
    std::vector<std::string> names;
    std::string error;
    if (!ListFolders(root, names, error)) {
        CatalogDocument failed;
        failed.report.problems.push_back(
            {0, "",
             verify::OneLine("cannot list the catalog " + verify::Quoted(root) + ": " + error)});
        done(failed);
        return 1;
    }
    const auto check = [&](const std::string& name) {
        CatalogDocument document;
        document.name = name;
        document.document = Utf8FromPath(PathFromUtf8(root) / PathFromUtf8(name) /
                                         PathFromUtf8(format::kDocumentName));
        DocumentVerifier verifier = *this;
        if (inputRoot.empty()) {
            verifier.ClearInputFolder();
        } else {
            document.inputFolder = Utf8FromPath(PathFromUtf8(inputRoot) / PathFromUtf8(name));
            verifier.SetInputFolder(document.inputFolder);
        }
        document.report = verifier.VerifyFile(document.document);
        return document;
    };

    verify::XmlStream::Initialize(); // before the workers: libxml2's first start is not thread-safe
    // One worker a usable processor at most: more only wait, each with a document's memory.
    const std::size_t workers = std::clamp<std::size_t>(std::min(jobs, UsableProcessors()), 1,
                                                        std::max<std::size_t>(names.size(), 1));
    Work work(names.size(), 4 * workers);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            threads.emplace_back([&] {
                for (std::size_t index = 0; work.Take(index);) work.Put(index, check(names[index]));
            });
        } catch (const std::system_error&) {
            break; // go on with the workers that started
        }
    }
    // The workers stop and are joined however this call ends (`done` may throw).
    struct Joiner {
        Work& work;
        std::vector<std::thread>& threads;
        ~Joiner() {
            work.Cancel();
            for (std::thread& thread : threads) thread.join();
        }
    } joiner{work, threads};
    std::size_t failures = 0;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (threads.empty()) {
            std::size_t taken = 0;
            if (work.Take(taken)) work.Put(taken, check(names[taken]));
        }
        const CatalogDocument document = work.Wait(index);
        if (!document.report.ok()) ++failures;
        done(document);
    }
    return failures;
}

} // namespace talvxml
