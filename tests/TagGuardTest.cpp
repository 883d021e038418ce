// TagGuard: the attributes of each tag are counted through the markup that could hide them, in
// pieces of any size.
#include <gtest/gtest.h>

#include <string>

#include "TagGuard.h"

namespace {

using talvxml::verify::TagGuard;

// Attributes(2) gives ` a0="" a1=""`. The running number keeps the names distinct, as well-formed
// XML requires within a tag, and the leading space lets the result follow a tag name or another
// attribute directly. A count of 0 gives an empty string.
std::string Attributes(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"\"";
    return text;
}

// Where the guard stops `document` fed in pieces of `size` bytes: the offset just after the
// "<" of the tag that passes the limit, or npos.
std::size_t StopsAt(const std::string& document, std::size_t size) {
    // One guard takes all the pieces in order, so a tag, comment or quoted value cut by a piece
    // boundary is continued from the state the previous Scan left.
    TagGuard guard;
    for (std::size_t at = 0; at < document.size(); at += size) {
        // substr shortens the last piece when fewer than `size` bytes remain.
        const std::size_t stop = guard.Scan(std::string_view(document).substr(at, size));
        // Scan reports an offset within its piece, so the piece's start is added: with pieces of
        // 7, a stop at 3 in the third piece is 14 + 3 = 17 in the document.
        if (stop != std::string_view::npos) return stop == 0 ? at : at + stop;
    }
    return std::string_view::npos;
}

// Each case puts markup that might confuse the count before or inside a tag, then feeds the
// document whole, byte by byte and in pieces of 7. A stop has to depend on the document alone, not
// on where it was cut.
TEST(TagGuard, CountsTheAttributesOfEachTagWhateverHidesThem) {
    const std::size_t limit = TagGuard::kAttributeLimit;
    // The root element stays open here, so each case has to end with "</r>".
    const std::string prolog = "<?xml version=\"1.0\"?>\n<r>";
    const struct {
        const char* what;
        std::string document;
        bool stops; // at the last "<e"
    } cases[] = {
        {"as many as the limit", prolog + "<e" + Attributes(limit) + "/></r>", false},
        {"one more", prolog + "<e" + Attributes(limit + 1) + "/></r>", true},
        {"declarations count", prolog + "<e xmlns:p=\"urn:p\"" + Attributes(limit) + "/></r>",
         true},
        {"= in values and texts do not count",
         prolog + "<e a=\"" + std::string(1000, '=') + "\" b='==>'>" + std::string(1000, '=') +
             "</e></r>",
         false},
        {"after a comment with quotes and >",
         prolog + "<!-- \" ' > -- -->\n<e" + Attributes(limit + 1) + "/></r>", true},
        {"after a CDATA section with quotes and >",
         prolog + "<t><![CDATA[ \" ' > ]] ]]></t>\n<e" + Attributes(limit + 1) + "/></r>", true},
        {"after a processing instruction",
         prolog + "<?pi \" > ?>\n<e" + Attributes(limit + 1) + "/></r>", true},
        {"many tags of few attributes",
         prolog +
             [] {
                 std::string many;
                 // The document holds 2000 attributes but no tag has more than 2, so a count that
                 // ran on from tag to tag would be told apart from one that starts again at each.
                 for (int i = 0; i < 1000; ++i) many += "<e a=\"1\" b=\"2\"/>";
                 return many;
             }() +
             "</r>",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the stopping cases the tag with too many attributes is the last "<e". For "<r><e
        // a0..." rfind gives 3, and the expected stop is 4, just after the "<".
        const std::size_t expected = c.stops ? c.document.rfind("<e") + 1 : std::string_view::npos;
        for (const std::size_t size : {c.document.size(), std::size_t{1}, std::size_t{7}}) {
            const std::size_t stop = StopsAt(c.document, size);
            // The exact offset is known only when the whole document is one piece. A document
            // within the limit must give npos for any piece size, so it is compared exactly too.
            if (size == c.document.size() || !c.stops) {
                EXPECT_EQ(stop, expected) << "pieces of " << size;
            } else {
                // In smaller pieces the "<" may lie in an earlier one: the stop is at or after it.
                EXPECT_GE(stop, expected - 1) << "pieces of " << size;
                // npos is the largest size_t and would satisfy the comparison above, so a stop
                // that was missed has to be ruled out separately.
                EXPECT_NE(stop, std::string_view::npos);
            }
        }
    }
}

// The bounds of a checked document: every name one of the format's, and no text, value, tag,
// comment or identifier longer than a conversion writes; each is passed at the first byte that
// shows it, whatever the pieces.
TEST(TagGuard, HoldsTheNamesAndLengthsOfACheckedDocument) {
    // The root element is left open, so the cases add their content and, apart from the one that
    // breaks off inside an end tag, "</TALVXML>".
    const std::string start =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TALVXML schemaVersion=\"2\">";
    // One byte over the limit for a text or an attribute value. The comment case adds kTagSlack
    // bytes more, because a comment is tested against a larger bound.
    const std::string big(TagGuard::kValueLimit + 1, 'v');
    const struct {
        const char* what;
        std::string document;
        // A fragment looked for in the guard's message. The closing quote makes a name match as a
        // whole: 'Fil' is not found in a message about 'File'.
        const char* passed; // "" when nothing is passed
    } cases[] = {
        {"the format's names", start + "<File id=\"ID_File_1\"><Name>a.b</Name></File></TALVXML>",
         ""},
        {"another element", start + "<Files/></TALVXML>", "an element named 'Files'"},
        {"another end tag", start + "<File></Fil></TALVXML>", "an element named 'Fil'"},
        {"a prefixed element", start + "<t:File/></TALVXML>", "an element named 't:File'"},
        {"another attribute", start + "<File ids=\"1\"/></TALVXML>", "named 'ids'"},
        {"a name that begins with one of the format's", start + "<Products/></TALVXML>",
         "an element named 'Products'"},
        {"one that begins the longest", start + "<ProductStructures/></TALVXML>",
         "an element named 'ProductStructures'"},
        {"the start of one", start + "<Produc/></TALVXML>", "an element named 'Produc'"},
        {"one byte", start + "<I/></TALVXML>", "an element named 'I'"},
        {"an attribute that begins with one", start + "<File id2=\"1\"/></TALVXML>", "named 'id2'"},
        {"the namespace prefix's declaration and more",
         start + "<File xmlns:xsix=\"urn:p\"/></TALVXML>", "named 'xmlns:xsix'"},
        {"an end tag at the piece's end", start + "<File></File", ""},
        {"a namespace prefix of its own", start + "<File xmlns:p=\"urn:p\"/></TALVXML>",
         "named 'xmlns:p'"},
        {"a name longer than any", start + "<" + std::string(100, 'N') + "/></TALVXML>",
         "an element named"},
        {"the longest identifier", start + "<File id=\"" + std::string(32, '1') + "\"/></TALVXML>",
         ""},
        {"a longer id", start + "<File id=\"" + std::string(33, '1') + "\"/></TALVXML>",
         "an identifier of more than 32 bytes"},
        {"a longer FileRef", start + "<FileRef>" + std::string(33, '1') + "</FileRef></TALVXML>",
         "an identifier of more than 32 bytes"},
        {"a long text after a FileRef",
         start + "<FileRef>1</FileRef>" + std::string(40, ' ') + "</TALVXML>", ""},
        {"a long name is no identifier",
         start + "<Name>" + std::string(40, '1') + "</Name></TALVXML>", ""},
        {"a text past the limit", start + "<Name>" + big + "</Name></TALVXML>",
         "a text of more than"},
        {"a value past the limit", start + "<Info value=\"" + big + "\"/></TALVXML>",
         "an attribute value of more than"},
        {"a comment past the limit",
         start + "<!--" + big + std::string(TagGuard::kTagSlack, 'c') + "--></TALVXML>",
         "a comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pieces of 7 cut through names such as ProductStructures, 17 bytes long, and through the
        // 32-byte identifiers. Pieces of 4096 matter for the cases built on `big` when it is
        // longer than that; a shorter document is a single piece.
        for (const std::size_t size : {c.document.size(), std::size_t{7}, std::size_t{4096}}) {
            // The argument turns on the checks of names and lengths. The guard in StopsAt is made
            // without it, which is why that test can use elements such as "r" and "e".
            TagGuard guard(true);
            std::size_t stop = std::string_view::npos;
            // Feeding ends at the first stop, so Passed() is read for the first thing found. The
            // offset stays relative to its piece, since here it only matters whether there was a
            // stop.
            for (std::size_t at = 0; at < c.document.size() && stop == std::string_view::npos;
                 at += size) {
                stop = guard.Scan(std::string_view(c.document).substr(at, size));
            }
            if (*c.passed == '\0') {
                EXPECT_EQ(stop, std::string_view::npos) << guard.Passed();
            } else {
                EXPECT_NE(guard.Passed().find(c.passed), std::string::npos) << guard.Passed();
            }
        }
    }
}

} // namespace
