// The attributes of each tag counted in the document's bytes before the parser is given them:
// libxml2 checks an element's attributes and namespace declarations against each other in pairs,
// in time that grows with the square of their number (100,000 of them on one element take
// seconds, a million hours), and it does so before it reports the tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvxml::verify {

class TagGuard {
public:
    // More attributes and namespace declarations than any element of the format has, by far.
    static constexpr std::size_t kAttributeLimit = 256;
    // The most bytes of one text or attribute value, as written: more than a conversion writes
    // of a metadata line of 1 MiB (five bytes a character where each is "&" or a carriage
    // return).
    static constexpr std::size_t kValueLimit = std::size_t{8} << 20;

    // Follows the markup of the next `piece` of the document. Returns how many bytes of `piece`
    // go up to the "<" (included) of the tag whose attributes pass the limit, 0 when that "<" is
    // in an earlier piece, or npos when no tag has passed it.
    std::size_t Scan(std::string_view piece);

private:
    enum class State : std::uint8_t {
        kText,     // character data
        kOpen,     // after "<"
        kBang,     // after "<!"
        kBangDash, // after "<!-"
        kTag,      // in a start or end tag, outside quotes
        kQuote,    // in a quoted attribute value
        kComment,  // in "<!-- ... -->"
        kSection,  // in "<![...[ ... ]]>" (a CDATA section), or another declaration
        kPI,       // in "<? ... ?>"
    };
    State state_ = State::kText;
    char quote_ = 0;             // the quote that ends the value
    char last_ = 0, before_ = 0; // the two bytes before the next one, for "-->", "]]>", "?>"
    std::size_t attributes_ = 0; // of the tag being read
    bool section_ = false;       // kSection is a CDATA section (ends with "]]>"), else ">"
};

} // namespace talvxml::verify
