// The numbers a builder's counter gives the elements of a document: from where the counter
// stood (0 or more), the Products one after the other, each entry's FileRef its Product's
// number plus the count of entries, the Files numbered on from there, and none past the
// counter's largest value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Vocabulary.h"
#include "XmlStream.h"

namespace talvxml::verify {

class ProblemSink;

// The number of an identifier (its digits), when it is one a builder's counter reaches: 0 to
// the largest int.
bool CounterNumber(std::string_view digits, std::int64_t& value);

// What the numbering left for the second pass: FileRefs that are not their entry's, found only
// once the count of entries is known.
struct FileRefNumbering {
    bool check = false;       // some FileRef is not its entry's number plus the entries
    std::int64_t first = 0;   // the first Product's number
    std::int64_t entries = 0; // the number of Products
    // The id of the File of the entry at `position` (1 for the first Product).
    std::string Expected(std::uint64_t position) const;
    // The problem of the FileRef `text` of the entry at `position`, "" when it is that entry's.
    std::string Problem(std::string_view text, std::uint64_t position) const;
};

class NumberingRules : public XmlEvents {
public:
    NumberingRules(XmlStream& stream, ProblemSink& problems);
    void OnStart(XmlStream& stream, const XmlStartTag& tag) override;
    void OnEnd(XmlStream& stream, std::string_view text, bool leaf) override;

    const FileRefNumbering& FileRefs() const { return fileRefs_; }

private:
    ProblemSink& problems_;
    Vocabulary words_;
    OpenElements open_;
    const xmlChar* namespace_ = nullptr;
    bool numbered_ = false;    // the first Product's number is known: the others are checked
    std::int64_t first_ = 0;   // its number
    std::int64_t entries_ = 0; // Products so far
    bool structureEnded_ = false;
    std::int64_t files_ = 0;    // Files so far
    std::int64_t lastFile_ = 0; // the number of the File before
    bool offsetKnown_ = false;  // a FileRef has been seen...
    std::int64_t offset_ = 0;   // ...its number less its entry's
    FileRefNumbering fileRefs_;
};

} // namespace talvxml::verify
