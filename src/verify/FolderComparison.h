// Whether a document is the one that converting its component folder gives: the folder is
// converted with the library into a private temporary folder, and that document is read beside
// the one checked, element by element, keeping only what the next comparison needs.
#pragma once

#include <talvxml/Conversion.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DocumentRules.h"
#include "PulledReading.h"
#include "Vocabulary.h"
#include "XmlStream.h"

namespace talvxml::verify {

class ProblemSink;

// The component folder converted with the library into a private temporary folder, as the
// comparison converts it; the folder goes with this object (or at Remove).
class FolderConversion {
public:
    // When the checked document lies in the folder itself (`documentInFolder`), the conversion
    // leaves the document and the converter's temporary files out of the folder's listing, as a
    // conversion into the folder does.
    FolderConversion(const std::string& folder, bool documentInFolder);
    ~FolderConversion();
    FolderConversion(const FolderConversion&) = delete;
    FolderConversion& operator=(const FolderConversion&) = delete;

    // Why there is no conversion (a problem of the checked document), or "".
    const std::string& Failure() const { return failure_; }
    // The causes an importer rejects the conversion's document for (problems of the checked
    // document too: it would name what the folder does not hold).
    const std::vector<std::string>& Causes() const { return causes_; }
    // The conversion's document (complete, but under its temporary name and never flushed to
    // disk: nothing needs it to last).
    const std::string& Document() const { return document_; }
    // The folder's metadata as the conversion read it (not `read` when there is no conversion),
    // so that a folder of many entries is listed once.
    FolderMetadata Metadata() const;
    // Removes the temporary folder now (an open document is still read through its handle).
    void Remove();

private:
    std::filesystem::path scratch_;
    std::string failure_;
    std::vector<std::string> causes_;
    PendingDocument pending_;
    std::string document_;
    std::string folder_, uniqueId_;
};

class FolderComparison : public XmlEvents {
public:
    // Compares the document with `conversion`, that of `folder`.
    FolderComparison(XmlStream& document, ProblemSink& problems, std::string folder,
                     std::unique_ptr<FolderConversion> conversion);
    ~FolderComparison() override;
    FolderComparison(const FolderComparison&) = delete;
    FolderComparison& operator=(const FolderComparison&) = delete;

    void OnStart(XmlStream& stream, const XmlStartTag& tag) override;
    void OnEnd(XmlStream& stream, std::string_view text, bool leaf) override;
    // After the checked document's end (`stopped`: it ended early, not well-formed).
    void Finish(bool stopped);

private:
    // An event of the conversion's document.
    struct Record {
        bool start = false;
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::string text;
        bool leaf = false;
        std::int64_t line = 0;
    };
    // Collects the conversion's events as its parser makes them.
    class Recorder : public XmlEvents {
    public:
        explicit Recorder(std::deque<Record>& records) : records_(records) {}
        void OnStart(XmlStream& stream, const XmlStartTag& tag) override;
        void OnEnd(XmlStream& stream, std::string_view text, bool leaf) override;

    private:
        std::deque<Record>& records_;
    };
    // A value whose numbers may be shifted, waiting for the shift to be known.
    struct Pending {
        std::string what, value, expected, path;
        std::int64_t line = 0, referenceLine = 0;
    };

    bool Open();
    // The conversion's next event; null when its document has ended.
    const Record* Next();
    void Differ(std::int64_t line, std::string_view path, std::string_view message);
    void Stop(std::int64_t line, std::string_view path, std::string_view message);
    std::string Theirs(std::string_view value, std::int64_t referenceLine) const;
    void CompareValue(Element element, std::string_view what, std::string_view value,
                      std::string_view expected, std::int64_t referenceLine, bool identifier);
    bool SameShifted(std::string_view value, std::string_view expected);
    void SetShift(std::string_view value, std::string_view expected);

    XmlStream& document_;
    ProblemSink& problems_;
    std::string folder_;
    Vocabulary words_;
    OpenElements open_;
    const xmlChar* namespace_ = nullptr;
    std::unique_ptr<FolderConversion> conversion_;

    std::deque<Record> records_;
    Record current_;                         // the one Next() handed out
    std::unique_ptr<PulledReading> reading_; // the conversion's document
    std::unique_ptr<Recorder> recorder_;

    bool active_ = false;
    std::size_t differences_ = 0;
    bool shiftKnown_ = false;
    long long shift_ = 0;
    std::vector<Pending> pending_; // rootRefs and SourceObjectRef, before the first Product
    std::string groupNumber_, referenceGroupNumber_;
    std::string infoName_;
    std::uint64_t products_ = 0, files_ = 0, referenceProducts_ = 0, referenceFiles_ = 0;
};

} // namespace talvxml::verify
