// The document's bytes followed before the parser is given them, to hold it to bounds that no
// document of the format comes near and that libxml2 would otherwise pay for: the attributes of
// a tag (libxml2 checks an element's attributes and namespace declarations against each other in
// pairs, in time that grows with the square of their number: 100,000 of them on one element take
// seconds, a million hours), the names (the format's vocabulary is fixed, and every other name
// would enter the parser's dictionary), the length of one text, value, tag or comment, and of
// an identifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "MetadataReader.h"

namespace talvxml::verify {

class TagGuard {
public:
    // More attributes and namespace declarations than any element of the format has, by far.
    static constexpr std::size_t kAttributeLimit = 256;
    // The most bytes of one text or attribute value, as written: what a conversion writes of a
    // value of a metadata line (of less than kMaxMetadataLine bytes, each written as at most
    // five: "&amp;", "&#13;"), and the number and "_Rep3D" a part's identifier adds. A tag,
    // comment, section or processing instruction holds at most this and kTagSlack bytes.
    static constexpr std::size_t kValueLimit = 5 * kMaxMetadataLine + 64;
    static constexpr std::size_t kTagSlack = 1024;
    // The most bytes of an identifier ("id", "rootRefs", the text of "FileRef" and "Owned"):
    // the longest a builder's counter gives is "ID_2147483647_Rep3D".
    static constexpr std::size_t kIdentifierLimit = 32;

    // `vocabulary`: every element and attribute name must be one of the format's (the
    // documents checked); without, only the lengths and counts are held (tests of the counts).
    explicit TagGuard(bool vocabulary = false) : vocabulary_(vocabulary) {}

    // Follows the markup of the next `piece` of the document. Returns how many bytes of `piece`
    // may go to the parser before the first bound that is passed (up to the "<" of the tag that
    // passes it, included; 0 when that lies in an earlier piece), or npos when none is passed.
    std::size_t Scan(std::string_view piece);
    // What was passed, a sentence for the problem ("" while nothing was).
    const std::string& Passed() const { return passed_; }

private:
    enum class State : std::uint8_t {
        kText,     // character data
        kOpen,     // after "<"
        kBang,     // after "<!"
        kBangDash, // after "<!-"
        kName,     // an element's name, after "<" or "</"
        kTag,      // in a start or end tag, outside quotes and names
        kAttributeName,
        kQuote,   // in a quoted attribute value
        kComment, // in "<!-- ... -->"
        kSection, // in "<![...[ ... ]]>" (a CDATA section), or another declaration
        kPI,      // in "<? ... ?>"
    };
    // The name just read: within the vocabulary, or the bound passed.
    bool ElementName(std::string_view name);
    bool AttributeName(std::string_view name);
    bool Pass(std::string sentence);
    bool PassElement(std::string_view name);
    bool PassAttribute(std::string_view name);
    bool PassAttributeCount();
    bool PassLength(std::size_t limit, std::string_view what);
    // A start or end tag read whole from `p`, just after its "<", to just after its ">"
    // (kRead); or left to the states (kNo, `p` unmoved); or a bound passed.
    enum class Whole : std::uint8_t { kRead, kNo, kPassed };
    Whole WholeTag(const char*& p, const char* end);

    bool vocabulary_;
    State state_ = State::kText;
    char quote_ = 0;             // the quote that ends the value
    char last_ = 0, before_ = 0; // the two bytes before the next one, for "-->", "]]>", "?>"
    std::size_t attributes_ = 0; // of the tag being read
    bool section_ = false;       // kSection is a CDATA section (ends with "]]>"), else ">"
    std::size_t run_ = 0;        // bytes of the text, tag or comment being read
    std::size_t value_ = 0;      // bytes of the attribute value being read
    bool endTag_ = false;        // the tag being read is an end tag
    // The first bytes of a name that goes on in the next piece (a longer name is none of the
    // format's), and how many.
    std::array<char, 64> name_{};
    std::size_t kept_ = 0;
    bool identifier_ = false; // the value or text being read is an identifier
    bool idText_ = false;     // the element just started holds an identifier as its text
    std::string passed_;
};

} // namespace talvxml::verify
