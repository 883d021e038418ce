// The document's markup followed byte by byte where it matters: through tags, to their ends;
// over character data, comments, sections and processing instructions, to theirs.
#include "TagGuard.h"

#include <cstring>

namespace talvxml::verify {

// Steps through the piece with a state that outlives the call, so a tag, a quoted value or an end
// mark such as "-->" may be split between pieces at any byte. Text and quoted values are skipped
// with memchr, other markup is read byte by byte, and each end found leads back to the state
// around it. Attributes are counted as the "=" signs of a tag outside quotes, which takes in
// namespace declarations too. Pieces have to come in document order, each once, or the state no
// longer fits the bytes.
std::size_t TagGuard::Scan(std::string_view piece) {
    const char* const start = piece.data();
    const char* const end = start + piece.size();
    std::size_t tag = 0; // the bytes of this piece up to the tag's "<" (0: it is in an earlier one)
    for (const char* p = start; p < end;) {
        switch (state_) {
        case State::kText: {
            const void* open = std::memchr(p, '<', static_cast<std::size_t>(end - p));
            if (open == nullptr) return std::string_view::npos;
            p = static_cast<const char*>(open) + 1;
            // For the piece `ab<x` this is 3: two bytes of text and the "<" itself.
            tag = static_cast<std::size_t>(p - start);
            state_ = State::kOpen;
            break;
        }
        case State::kOpen:
            if (*p == '!') {
                state_ = State::kBang;
                ++p;
            } else if (*p == '?') {
                state_ = State::kPI;
                last_ = 0;
                ++p;
            } else {
                state_ = State::kTag;
                // The byte is not consumed here: it already belongs to the tag, and kTag has to
                // see it.
                attributes_ = 0;
            }
            break;
        case State::kBang:
            if (*p == '-') {
                state_ = State::kBangDash;
            } else {
                state_ = State::kSection;
                section_ = *p == '[';
                last_ = before_ = 0;
            }
            ++p;
            break;
        case State::kBangDash:
            state_ = *p == '-' ? State::kComment : State::kSection;
            section_ = false;
            // Cleared so that the dashes of the opening mark can't serve as those of the end:
            // "<!-->" leaves the comment open.
            last_ = before_ = 0;
            ++p;
            break;
        case State::kTag:
            for (; p < end; ++p) {
                const char c = *p;
                if (c == '"' || c == '\'') {
                    quote_ = c;
                    state_ = State::kQuote;
                    ++p;
                    break;
                }
                if (c == '>') {
                    state_ = State::kText;
                    ++p;
                    break;
                }
                // With the limit at 256, the 257th "=" returns at once, before the tag's end is
                // looked for.
                if (c == '=' && ++attributes_ > kAttributeLimit) return tag;
            }
            break;
        case State::kQuote: {
            const void* close = std::memchr(p, quote_, static_cast<std::size_t>(end - p));
            // The value goes on in the next piece: kQuote and `quote_` stay set, and the search
            // resumes there for the same kind of quote.
            if (close == nullptr) return std::string_view::npos;
            p = static_cast<const char*>(close) + 1;
            state_ = State::kTag;
            break;
        }
        case State::kComment:
        case State::kSection:
        case State::kPI:
            for (; p < end; ++p) {
                const char c = *p;
                const bool ends =
                    c == '>' && (state_ == State::kComment ? last_ == '-' && before_ == '-'
                                 : state_ == State::kPI    ? last_ == '?'
                                 : section_                ? last_ == ']' && before_ == ']'
                                                           : true);
                // Shifted even on the byte that ends the construct, and kept between calls, so
                // "]]" at the end of one piece and ">" at the start of the next still close a
                // CDATA section.
                before_ = last_;
                last_ = c;
                if (ends) {
                    state_ = State::kText;
                    ++p;
                    break;
                }
            }
            break;
        }
    }
    return std::string_view::npos;
}

} // namespace talvxml::verify
