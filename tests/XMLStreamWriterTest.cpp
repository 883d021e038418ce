// The streaming XML writer: hostile text parsed back with libxml2, layout, usage and sink errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OXEStatus.h"
#include "TestSupport.h"
#include "XMLStreamWriter.h"

namespace {

using talvxml::test::XmlDocument;

// Stands for the two trailing arguments that these tests leave unused in StartElement and
// AddAttribute. Calls that pass it take the overloads with four or three parameters; the last test
// leaves it out to reach the string_view overloads instead.
const OXEUnicodeString kNone;

// The bytes that `steps` write, ended with Finish; its status goes to `status`, or must be 0.
template <typename Steps>
std::string Written(Steps steps, long* status = nullptr, std::size_t bufferSize = 64 * 1024) {
    // The sink is declared before the writer, which keeps writing to it, so it is destroyed after
    // the writer.
    StringXMLSink sink;
    XMLStreamWriter writer(sink, bufferSize);
    steps(writer);
    // Finish has to run before the text is read: the writer buffers its output, and the result is
    // copied from the sink while the writer still exists, so bytes left in the buffer would be
    // absent from it.
    const long finished = writer.Finish();
    // A caller that passes `status` takes over the check and may expect an error. Without it a
    // failed Finish fails the test here, with the bytes written so far as the message.
    if (status != nullptr) {
        *status = finished;
    } else {
        EXPECT_EQ(finished, 0) << sink.text;
    }
    return sink.text;
}

// A document whose element Text holds `value`.
std::string TextDocument(const std::string& value, std::size_t bufferSize = 64 * 1024) {
    return Written(
        [&](XMLStreamWriter& writer) {
            writer.StartElement("Root", kNone, kNone);
            writer.StartElement("Text", kNone, kNone);
            // The length is passed along because some inputs hold a NUL byte; a string built from
            // the pointer alone would end there, and "nul\0byte" would be tested as "nul".
            writer.WriteText(OXEUnicodeString(value.data(), value.size()));
            writer.EndElement();
            writer.EndElement();
        },
        nullptr, bufferSize);
}

// A document whose element Info has the attribute value="`value`".
std::string AttributeDocument(const std::string& value, std::size_t bufferSize = 64 * 1024) {
    return Written(
        [&](XMLStreamWriter& writer) {
            writer.StartElement("Root", kNone, kNone);
            writer.StartElement("Info", kNone, kNone);
            // The value goes in with its length for the same reason as the text in TextDocument.
            // An empty value is a case of its own here, since the attribute must still be written.
            writer.AddAttribute("value", OXEUnicodeString(value.data(), value.size()), kNone,
                                kNone);
            writer.EndElement();
            writer.EndElement();
        },
        nullptr, bufferSize);
}

const std::string kFFFD = "\xEF\xBF\xBD"; // U+FFFD REPLACEMENT CHARACTER

// One input and what libxml2 must return for it in each of the two places. The comparison is made
// after parsing, so a row fixes the meaning of the output and not which of several valid escapes
// the writer picks.
struct HostileCase {
    std::string input;
    std::string inText;      // the parsed text content
    std::string inAttribute; // the parsed attribute value
};

// What a parser gives back for each input. Text and values come back unchanged except for the
// characters XML 1.0 cannot carry, which become U+FFFD.
std::vector<HostileCase> HostileCases() {
    // The rows with tab, line feed and carriage return check more than they seem to. A parser
    // turns a raw carriage return in text into a line feed, and raw tabs and line breaks in an
    // attribute value into blanks, so these characters come back only if the writer puts character
    // references where needed.
    std::vector<HostileCase> cases = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"a & b", "a & b", "a & b"},
        {"&amp;", "&amp;", "&amp;"},
        {"&#60;", "&#60;", "&#60;"},
        {"<tag>", "<tag>", "<tag>"},
        {"a > b", "a > b", "a > b"},
        {"]]>", "]]>", "]]>"},
        {"<![CDATA[x]]>", "<![CDATA[x]]>", "<![CDATA[x]]>"},
        {"\"double\"", "\"double\"", "\"double\""},
        {"'single'", "'single'", "'single'"},
        {"\"'&<>", "\"'&<>", "\"'&<>"},
        {"tab\there", "tab\there", "tab\there"},
        {"line\nfeed", "line\nfeed", "line\nfeed"},
        {"carriage\rreturn", "carriage\rreturn", "carriage\rreturn"},
        {"crlf\r\n", "crlf\r\n", "crlf\r\n"},
        {"\n\r\t", "\n\r\t", "\n\r\t"},
        {"  two  blanks  ", "  two  blanks  ", "  two  blanks  "},
        {std::string("nul\0byte", 8), "nul" + kFFFD + "byte", "nul" + kFFFD + "byte"},
        {"\x01\x08\x0B\x0C\x0E\x1F", kFFFD + kFFFD + kFFFD + kFFFD + kFFFD + kFFFD,
         kFFFD + kFFFD + kFFFD + kFFFD + kFFFD + kFFFD},
        {"a\x7F"
         "b",
         "a\x7F"
         "b",
         "a\x7F"
         "b"},                                                        // DEL is allowed
        {"\xC2\x85\xC2\x9F", "\xC2\x85\xC2\x9F", "\xC2\x85\xC2\x9F"}, // C1 controls are allowed
        {"\xEF\xBF\xBE", kFFFD, kFFFD},                               // U+FFFE
        {"\xEF\xBF\xBF", kFFFD, kFFFD},                               // U+FFFF
        {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "x" + kFFFD + "y" + kFFFD + "z",
         "x" + kFFFD + "y" + kFFFD + "z"},
        {"\xEF\xBF\xBD", kFFFD, kFFFD},                   // U+FFFD itself
        {"\xEF\xBF\xBC", "\xEF\xBF\xBC", "\xEF\xBF\xBC"}, // U+FFFC is fine
        {"\xEF\xBB\xBF"
         "bom",
         "\xEF\xBB\xBF"
         "bom",
         "\xEF\xBB\xBF"
         "bom"},                                                      // U+FEFF
        {"\xEF\xB7\x90", "\xEF\xB7\x90", "\xEF\xB7\x90"},             // U+FDD0
        {"\xEE\x80\x80", "\xEE\x80\x80", "\xEE\x80\x80"},             // U+E000
        {"\xED\x9F\xBF", "\xED\x9F\xBF", "\xED\x9F\xBF"},             // U+D7FF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}, // U+1F600
        {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"}, // U+10000
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}, // U+10FFFF
        {"\xF0\x9F\xBF\xBE", "\xF0\x9F\xBF\xBE", "\xF0\x9F\xBF\xBE"}, // U+1FFFE
        {"Gr\xC3\xB6\xC3\x9F"
         "e & \xE2\x82\xAC",
         "Gr\xC3\xB6\xC3\x9F"
         "e & \xE2\x82\xAC",
         "Gr\xC3\xB6\xC3\x9F"
         "e & \xE2\x82\xAC"},
        // Bytes that are not UTF-8 (a lone surrogate's encoding among them) are read as
        // Windows-1252 by the string before the writer sees them.
        {"caf\xE9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"\x93\x01\x94", "\xE2\x80\x9C" + kFFFD + "\xE2\x80\x9D",
         "\xE2\x80\x9C" + kFFFD + "\xE2\x80\x9D"},
    };
    // Every escape at every position of a block boundary.
    std::string mixed;
    // One round is 17 bytes long, so each round starts one byte further within a 16-byte block
    // than the one before. The 40 rounds make 680 bytes, more than two of the 256-byte buffers
    // used in SmallBuffersGiveTheSameBytes.
    for (int i = 0; i < 40; ++i) mixed += "a&<>\"'\t\n\r\x01\xEF\xBF\xBE\xF0\x9F\x98\x80";
    std::string mixedOut;
    // Two replacement characters stand side by side in each round: one for the control \x01 and
    // one for U+FFFE. The four-byte character after them must come through whole.
    for (int i = 0; i < 40; ++i) mixedOut += "a&<>\"'\t\n\r" + kFFFD + kFFFD + "\xF0\x9F\x98\x80";
    cases.push_back({mixed, mixedOut, mixedOut});
    return cases;
}

TEST(XMLStreamWriter, HostileTextComesBackFromTheParser) {
    for (const HostileCase& c : HostileCases()) {
        const std::string text = TextDocument(c.input);
        const XmlDocument doc(text);
        // The parse has to succeed before the queries mean anything, so a failure ends the test
        // here and shows the parser's error with the document.
        ASSERT_TRUE(doc.ok()) << doc.error() << "\n" << text;
        EXPECT_EQ(doc.Eval("string(/Root/Text)"), c.inText) << text;
        // Input such as "<tag>" must arrive as a single text node and not as a child element.
        // Empty text leaves no node at all, hence the count of 0. Eval gives numbers as strings.
        EXPECT_EQ(doc.Eval("count(/Root/Text/node())"), c.inText.empty() ? "0" : "1") << text;
    }
}

TEST(XMLStreamWriter, HostileAttributeValuesComeBackFromTheParser) {
    for (const HostileCase& c : HostileCases()) {
        const std::string text = AttributeDocument(c.input);
        const XmlDocument doc(text);
        ASSERT_TRUE(doc.ok()) << doc.error() << "\n" << text;
        EXPECT_EQ(doc.Eval("string(/Root/Info/@value)"), c.inAttribute) << text;
        // string() gives "" for an absent attribute as well as for an empty one, so for the empty
        // input only this count shows that the attribute was written.
        EXPECT_EQ(doc.Eval("count(/Root/Info/@value)"), "1") << text;
    }
}

// The buffer size may change how often the sink is called, but not the bytes it gets. Each value
// is written with the default 64 KiB buffer as the reference and again with small ones.
TEST(XMLStreamWriter, SmallBuffersGiveTheSameBytes) {
    std::vector<std::string> values;
    for (const HostileCase& c : HostileCases()) values.push_back(c.input);
    values.push_back(std::string(300, 'x'));
    // The run of 100000 plain bytes is longer than the default buffer of 65536, and the 70000 '<'
    // each grow when escaped, so even the reference run has to empty its buffer in the middle of a
    // value.
    values.push_back(std::string(100000, 'y') + "&" + std::string(70000, '<'));
    // Each step of n moves the '&' and the replaced U+FFFF one byte further, so over 30 values the
    // escapes meet the edges of the small buffers at different places.
    for (std::size_t n = 240; n < 270; ++n) values.push_back(std::string(n, 'z') + "&\xEF\xBF\xBF");
    for (const std::string& value : values) {
        const std::string reference = TextDocument(value);
        // Sizes 0 and 1 are smaller than a single escape, so the writer must cope with a request
        // it cannot work with literally. 256 and 257 are neighbours, which shifts the points where
        // the buffer is emptied.
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{256},
                                       std::size_t{257}, std::size_t{1000}}) {
            EXPECT_EQ(TextDocument(value, size), reference) << "buffer " << size;
            EXPECT_EQ(AttributeDocument(value, size), AttributeDocument(value))
                << "buffer " << size;
        }
    }
    // Equal bytes for all sizes would also result if each run were wrong in the same way, so the
    // long value is parsed back once as well.
    const std::string longText = std::string(100000, 'y') + "&" + std::string(70000, '<');
    const XmlDocument doc(TextDocument(longText, 256));
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc.Eval("string(/Root/Text)"), longText);
}

// Builds one document with the layouts that matter: text with outer blanks, an element without
// content, one with empty text, attributes only, and text mixed with a child. The strings are then
// looked up exactly, because added white space inside an element would become part of its content.
TEST(XMLStreamWriter, StartsWithTheDeclarationAndNeverIndentsContent) {
    StringXMLSink sink;
    XMLStreamWriter writer(sink);
    writer.StartElement("TALVXML", kNone, kNone);
    writer.AddAttribute("schemaVersion", "2", kNone, kNone);
    writer.StartElement("Product", kNone, kNone);
    writer.StartElement("Name", kNone, kNone);
    writer.WriteText(OXEUnicodeString(" Pump "));
    writer.EndElement();
    writer.StartElement("Empty", kNone, kNone);
    writer.EndElement();
    writer.StartElement("EmptyText", kNone, kNone);
    // Writing empty text must leave the element as if no text had been written: the result is
    // <EmptyText/> and not a start and an end tag.
    writer.WriteText(OXEUnicodeString(""));
    writer.EndElement();
    writer.StartElement("Info", kNone, kNone);
    writer.AddAttribute("name", "x", kNone, kNone);
    writer.AddAttribute("value", "", kNone, kNone);
    writer.EndElement();
    writer.StartElement("Mixed", kNone, kNone);
    // Text before the child makes this mixed content, so neither <Child/> nor the closing tag may
    // go on a new line; a line break would end up between "before" and "after".
    writer.WriteText(OXEUnicodeString("before"));
    writer.StartElement("Child", kNone, kNone);
    writer.EndElement();
    writer.WriteText(OXEUnicodeString("after"));
    writer.EndElement();
    writer.EndElement();
    writer.EndElement();
    ASSERT_EQ(writer.Finish(), 0);

    const std::string& text = sink.text;
    // rfind with start position 0 can match only at the beginning, so this tests that the text
    // starts with the declaration, without even a blank before it.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0U) << text;
    EXPECT_NE(text.find("<Name> Pump </Name>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Empty/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<EmptyText/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Info name=\"x\" value=\"\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Mixed>before<Child/>after</Mixed>"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');

    const XmlDocument doc(text);
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc.Eval("string(//Name)"), " Pump ");
    EXPECT_EQ(doc.Eval("string(//Mixed)"), "beforeafter");
    EXPECT_EQ(doc.Eval("count(//Empty/node())"), "0");
    EXPECT_EQ(doc.Eval("count(//Info/@value)"), "1");
}

TEST(XMLStreamWriter, DeepNestingIsIndentedTwoBlanksALevel) {
    StringXMLSink sink;
    XMLStreamWriter writer(sink, 256);
    // At this depth the indentation alone reaches 198 blanks in a line, close to the whole
    // 256-byte buffer, so it has to be written correctly across the points where the buffer is
    // emptied.
    const int depth = 100;
    for (int i = 0; i < depth; ++i) writer.StartElement("E", kNone, kNone);
    writer.WriteText(OXEUnicodeString("deep"));
    for (int i = 0; i < depth; ++i) writer.EndElement();
    ASSERT_EQ(writer.Finish(), 0);
    const XmlDocument doc(sink.text);
    ASSERT_TRUE(doc.ok()) << doc.error();
    // The root is not indented, so the innermost of 100 elements stands at level 99 with 2 x 99 =
    // 198 blanks, and its parent's end tag at level 98 with 196. The innermost element holds text
    // and therefore closes on its own line.
    std::string deepest = "\n" + std::string(2 * (depth - 1), ' ') + "<E>deep</E>\n" +
                          std::string(2 * (depth - 2), ' ') + "</E>";
    EXPECT_NE(sink.text.find(deepest), std::string::npos);
    EXPECT_EQ(doc.Eval("string(/E)"), "deep");
}

TEST(XMLStreamWriter, NamesWithBadCharactersStillGiveWellFormedXml) {
    const std::string names[] = {
        "",
        "1abc",
        "-dash",
        ".dot",
        "a b",
        "a<b>&\"'=c",
        "tab\tname",
        "\xEF\xBF\xBE", // U+FFFE
        "a\xEF\xBF\xBF" // NOLINT(bugprone-suspicious-missing-comma): "b" ends the escape
        "b",            // U+FFFF
        "\xC3\x97",     // the multiplication sign is no name character
        "a\xC3\xB7"
        "b", // nor the division sign
        "\xCC\x80"
        "start", // a combining mark cannot start a name
        "\xC2\xB7"
        "start", // nor a middle dot
        "a\xE2\x80\x80"
        "b", // U+2000 EN QUAD
        "caf\xE9",
        "\xF3\xB0\x80\x80", // U+F0000, private use plane
        std::string("nul\0x", 5),
        "Gr\xC3\xB6\xC3\x9F"
        "e",                // fine as it is
        "\xF0\x9F\x98\x80", // U+1F600 is a name character
    };
    for (const std::string& name : names) {
        // The length keeps the NUL inside the name from cutting it short, so the writer sees all
        // five bytes of that case.
        const OXEUnicodeString n(name.data(), name.size());
        const std::string text = Written([&](XMLStreamWriter& writer) {
            writer.StartElement(n, kNone, kNone);
            writer.AddAttribute(n, "v", kNone, kNone);
            // The same bad name is used for the root, its attribute and a child, so start tags,
            // end tags and attributes must all repair it alike; a differing end tag would not
            // parse.
            writer.StartElement(n, kNone, kNone);
            writer.WriteText(OXEUnicodeString("t"));
            writer.EndElement();
            writer.EndElement();
        });
        const XmlDocument doc(text);
        EXPECT_TRUE(doc.ok()) << doc.error() << "\n" << text;
        // The queries use wildcards because the written name may differ from the one passed in.
        // They show that repairing the name lost neither the attribute's value nor the child's
        // text.
        EXPECT_EQ(doc.Eval("string(/*/@*)"), "v") << text;
        EXPECT_EQ(doc.Eval("string(/*/*)"), "t") << text;
    }
    // Names that are fine stay as they are, prefixed ones too.
    const std::string text = Written([](XMLStreamWriter& writer) {
        writer.StartElement("TALVXML", kNone, kNone);
        writer.AddAttribute("xmlns", "urn:x", kNone, kNone);
        writer.AddAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance", kNone, kNone);
        writer.AddAttribute("xsi:schemaLocation", "urn:x TALVXML.xsd", kNone, kNone);
        writer.StartElement(
            "Gr\xC3\xB6\xC3\x9F"
            "e_1.a-b",
            kNone, kNone);
        writer.EndElement();
        writer.EndElement();
    });
    EXPECT_NE(
        text.find(
            "<TALVXML xmlns=\"urn:x\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"urn:x TALVXML.xsd\">"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("<Gr\xC3\xB6\xC3\x9F"
                        "e_1.a-b/>"),
              std::string::npos)
        << text;
}

TEST(XMLStreamWriter, ASecondAttributeOfTheSameNameIsDroppedAndReported) {
    // In the last two pairs the names differ as passed but are equal as written: "a b" becomes
    // "a_b" and "" becomes "_". Duplicates must therefore be looked for among the repaired names,
    // or the document would hold the same attribute twice and not parse.
    const struct {
        const char* first;
        const char* second;
    } cases[] = {
        {"id", "id"},
        {"a b", "a_b"}, // the same name once written
        {"", "_"},
    };
    for (const auto& c : cases) {
        long status = 0;
        const std::string text = Written(
            [&](XMLStreamWriter& writer) {
                writer.StartElement("Root", kNone, kNone);
                EXPECT_GE(writer.AddAttribute(c.first, "1", kNone, kNone), 0);
                EXPECT_LT(writer.AddAttribute(c.second, "2", kNone, kNone), 0);
                // Dropping the second attribute does not close the start tag or block the writer:
                // a further attribute with a new name is still accepted.
                EXPECT_GE(writer.AddAttribute("other", "3", kNone, kNone), 0);
                writer.EndElement();
            },
            &status);
        // The error is remembered until the end. Finish reports the usage error although the
        // document itself is complete and parses.
        EXPECT_EQ(status, OXE_E_WRITER_USAGE);
        const XmlDocument doc(text);
        ASSERT_TRUE(doc.ok()) << doc.error() << "\n" << text;
        // Two attributes remain, the first of the pair and "other", and the value "1" shows that
        // the earlier one is kept and the later one dropped.
        EXPECT_EQ(doc.Eval("count(/Root/@*)"), "2") << text;
        EXPECT_EQ(doc.Eval("string(/Root/@*[1])"), "1") << text;
    }
    // The same name on different elements is fine.
    Written([](XMLStreamWriter& writer) {
        writer.StartElement("Root", kNone, kNone);
        writer.AddAttribute("id", "1", kNone, kNone);
        writer.StartElement("Child", kNone, kNone);
        writer.AddAttribute("id", "2", kNone, kNone);
        writer.EndElement();
        writer.EndElement();
    });
}

TEST(XMLStreamWriter, CallsOutOfOrderKeepTheDocumentWellFormedAndAreReported) {
    using Steps = void (*)(XMLStreamWriter&);
    // Each row is a sequence of calls, the status that Finish must give, and whether the output
    // can be parsed. The lambdas capture nothing, which is what lets them convert to the plain
    // function pointer Steps.
    const struct {
        const char* what;
        Steps steps;
        long expected;
        bool wellFormed;
    } cases[] = {
        {"nothing at all", [](XMLStreamWriter&) {}, OXE_E_INCOMPLETE_DOCUMENT, false},
        {"an element left open", [](XMLStreamWriter& w) { w.StartElement("Root", kNone, kNone); },
         OXE_E_INCOMPLETE_DOCUMENT, false},
        {"text before the root",
         [](XMLStreamWriter& w) {
             // Text outside the root is not allowed in XML, so the writer must leave it out; the
             // root that follows is written as usual.
             w.WriteText(OXEUnicodeString("stray"));
             w.StartElement("Root", kNone, kNone);
             w.EndElement();
         },
         OXE_E_WRITER_USAGE, true},
        {"an attribute after content",
         [](XMLStreamWriter& w) {
             w.StartElement("Root", kNone, kNone);
             w.WriteText(OXEUnicodeString("x"));
             w.AddAttribute("late", "1", kNone, kNone);
             w.EndElement();
         },
         OXE_E_WRITER_USAGE, true},
        {"an attribute after a child",
         [](XMLStreamWriter& w) {
             w.StartElement("Root", kNone, kNone);
             w.StartElement("Child", kNone, kNone);
             w.EndElement();
             // The child has already ended here, so Root is the current element again, but its
             // start tag was closed when the child began. The attribute can no longer be placed
             // and has to be left out.
             w.AddAttribute("late", "1", kNone, kNone);
             w.EndElement();
         },
         OXE_E_WRITER_USAGE, true},
        {"a second root element",
         [](XMLStreamWriter& w) {
             w.StartElement("Root", kNone, kNone);
             w.EndElement();
             // The whole second element has to be ignored, not just its start: its attribute, its
             // text and its matching EndElement must leave no trace after the closed root, or the
             // parser would reject the document.
             w.StartElement("Second", kNone, kNone);
             w.AddAttribute("a", "1", kNone, kNone);
             w.WriteText(OXEUnicodeString("x"));
             w.EndElement();
         },
         OXE_E_WRITER_USAGE, true},
        {"one end too many",
         [](XMLStreamWriter& w) {
             w.StartElement("Root", kNone, kNone);
             w.EndElement();
             w.EndElement();
         },
         OXE_E_WRITER_USAGE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        long status = 0;
        const std::string text = Written(c.steps, &status);
        EXPECT_EQ(status, c.expected);
        // The two incomplete documents are not parsed, as only their status is fixed. For the
        // others the damage must be limited to the wrong call, leaving exactly one Root.
        if (c.wellFormed) {
            const XmlDocument doc(text);
            EXPECT_TRUE(doc.ok()) << doc.error() << "\n" << text;
            EXPECT_EQ(doc.Eval("count(/Root)"), "1") << text;
        }
    }
}

// Takes the first `limit` bytes, then fails every call with its own status.
class FailingSink final : public XMLSink {
public:
    explicit FailingSink(std::size_t limit) : limit_(limit) {}
    long Write(const char* data, std::size_t size) override {
        ++calls;
        // With limit 10 and 6 bytes received, a write of 8 takes the first 4 and fails. Later
        // calls then append 0 bytes, since received has reached the limit. failed_ keeps even a
        // later write of size 0 failing, which the sum alone would let pass.
        if (failed_ || received.size() + size > limit_) {
            failed_ = true;
            received.append(data, limit_ - received.size());
            return kStatus;
        }
        received.append(data, size);
        return 0;
    }
    // Finish and SinkStatus are compared with this exact value, so the writer must hand on the
    // sink's own status and not replace it with one of its codes.
    static constexpr long kStatus = -42;
    std::string received;
    // Counts failed calls too, which lets a test see whether the writer tries again after a
    // failure.
    int calls = 0;

private:
    std::size_t limit_;
    bool failed_ = false;
};

// A fixed document with escapes in its text, long enough to fill a 256-byte buffer several times.
// It ignores the results of the calls, so a sink error has to surface through Finish.
void WriteSample(XMLStreamWriter& writer) {
    writer.StartElement("TALVXML", kNone, kNone);
    writer.AddAttribute("schemaVersion", "2", kNone, kNone);
    for (int i = 0; i < 16; ++i) {
        writer.StartElement("Product", kNone, kNone);
        writer.AddAttribute("id", OXEUnicodeString("ID_" + std::to_string(i)), kNone, kNone);
        writer.StartElement("Name", kNone, kNone);
        writer.WriteText(OXEUnicodeString("shaft & housing <" + std::to_string(i) + ">"));
        writer.EndElement();
        writer.EndElement();
    }
    writer.EndElement();
}

TEST(XMLStreamWriter, ASinkThatFailsAtAnyByteMakesFinishFail) {
    StringXMLSink full;
    {
        XMLStreamWriter writer(full, 256);
        WriteSample(writer);
        ASSERT_EQ(writer.Finish(), 0);
    }
    const std::size_t total = full.text.size();
    // Makes sure that the sample needs more than four buffers of 256 bytes. With a shorter one,
    // failures would occur only when Finish empties the buffer, and not between the calls.
    ASSERT_GT(total, 1024U);
    // The limit runs from 0, where the first write fails, to `total` itself, where everything just
    // fits and Finish must succeed.
    for (std::size_t limit = 0; limit <= total; ++limit) {
        FailingSink sink(limit);
        XMLStreamWriter writer(sink, 256);
        WriteSample(writer);
        const long status = writer.Finish();
        if (limit < total) {
            EXPECT_EQ(status, FailingSink::kStatus) << "failing at byte " << limit;
            EXPECT_EQ(writer.SinkStatus(), FailingSink::kStatus);
            // What arrived before the failure must be an exact prefix of the full document, which
            // shows that no byte was skipped, repeated or reordered.
            EXPECT_EQ(sink.received, full.text.substr(0, limit)) << "failing at byte " << limit;
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(sink.received, full.text);
        }
    }
    // Nothing more goes to a sink once it failed.
    FailingSink sink(0);
    XMLStreamWriter writer(sink, 256);
    WriteSample(writer);
    writer.Finish();
    // The sample would fill the buffer several times, so a writer that kept sending, or tried once
    // more in Finish, would make more than one call.
    EXPECT_EQ(sink.calls, 1);
}

// These overloads take raw bytes without an OXEUnicodeString, so the conversion that the string
// does for the other tests has to happen in the writer: \xE9 and \xDF, which are not valid UTF-8
// here, are read as Windows-1252. Escaping and the replacement of \x01 still apply afterwards.
TEST(XMLStreamWriter, APlainByteInterfaceMakesInvalidUtf8Valid) {
    StringXMLSink sink;
    XMLStreamWriter writer(sink);
    writer.StartElement(std::string_view("Root"));
    writer.AddAttribute(std::string_view("value"), std::string_view("caf\xE9 & <"));
    writer.WriteText(std::string_view("gro\xDF\x01"));
    writer.EndElement();
    ASSERT_EQ(writer.Finish(), 0);
    const XmlDocument doc(sink.text);
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc.Eval("string(/Root/@value)"), "caf\xC3\xA9 & <");
    EXPECT_EQ(doc.Eval("string(/Root)"), "gro\xC3\x9F" + kFFFD);
}

} // namespace
