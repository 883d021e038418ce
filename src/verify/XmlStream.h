// Reading a document in one pass with libxml2's SAX parser: its elements, texts and
// well-formedness problems as they come, with the line and element path of each, in memory that
// does not grow with the document.
#pragma once

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "TagGuard.h"

namespace talvxml::verify {

class ProblemSink;
class XmlStream;

// Appends `bytes` to the text `to`, whose room grows twofold but never past the most one text of
// a checked document may hold (TagGuard), so that a long text takes no more than its bytes.
void AppendText(std::string& to, std::string_view bytes);

// One attribute of a start tag.
struct XmlAttribute {
    const xmlChar* name = nullptr;   // local name, in the stream's dictionary
    const xmlChar* prefix = nullptr; // null when it has none
    const xmlChar* uri = nullptr;    // namespace name; null when it is in no namespace
    std::string_view value;
};

// A start tag: the element's local name (in the stream's dictionary), its namespace name (null
// for none), its attributes and the namespace declarations it carries (prefix, name; a null
// prefix for the default namespace).
struct XmlStartTag {
    const xmlChar* name = nullptr;
    const xmlChar* uri = nullptr;
    std::vector<XmlAttribute> attributes;
    std::vector<std::pair<const xmlChar*, const xmlChar*>> namespaces;

    // The value of the attribute in no namespace with local name `local`, or null.
    const XmlAttribute* Attribute(const xmlChar* local) const;
};

// What a stream reports to a reader, in document order.
class XmlEvents {
public:
    virtual ~XmlEvents() = default;
    // An element starts; it is the stream's current element.
    virtual void OnStart(XmlStream& stream, const XmlStartTag& tag) = 0;
    // The current element ends. `text` is its character content when it has no child element
    // (`leaf`); otherwise what followed its last child.
    virtual void OnEnd(XmlStream& stream, std::string_view text, bool leaf) = 0;
};

// One document, fed piece by piece. Never processes a document type declaration: the parser is
// stopped there (reported as one problem), so no entity is ever declared, read or expanded.
// Parsing problems go to the sink given, at most one fatal one (the parser stops after it).
class XmlStream {
public:
    // `problems` receives the document's well-formedness problems; null for a document of our
    // own making that is read only for its content. `unlimited` lifts libxml2's limits on
    // nesting and on the length of one text, name or value, for a document held in memory.
    explicit XmlStream(ProblemSink* problems, bool unlimited = false);
    // Readies libxml2 for parsers on several threads: called once before they start.
    static void Initialize();
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // Adds a reader of the events; readers are called in the order added.
    void AddReader(XmlEvents* reader) { readers_.push_back(reader); }
    // `name` in the stream's dictionary: the pointer that tags carry for that name. Throws
    // std::bad_alloc when there is no room for it (or no parser: it could not be started).
    const xmlChar* Intern(std::string_view name);
    // Names whose path steps always carry their position ("Product[1]"); any other element's
    // step carries it from the second sibling of its name on.
    void SetIndexedNames(std::vector<const xmlChar*> names) { indexed_ = std::move(names); }
    // The parser, for plugging a validator into its events.
    xmlParserCtxtPtr Parser() { return parser_; }
    // The stream whose parser is running on this thread (within Feed or Finish), or null.
    static XmlStream* Running();
    // What a validator plugged into the parser keeps for its handlers.
    void SetValidator(void* validator) { validator_ = validator; }
    void* Validator() const { return validator_; }

    // Parses the next piece of the document. False once the parser has stopped (a fatal error or
    // a document type declaration); the rest need not be fed.
    bool Feed(std::string_view piece);
    // Ends the document.
    void Finish();

    // No fatal error, no namespace error, no document type declaration so far.
    bool WellFormed() const { return !fatal_ && !namespaceError_ && !documentType_; }
    bool Stopped() const { return fatal_ || documentType_; }
    bool HasDocumentType() const { return documentType_; }
    // Whether the root element has ended.
    bool RootEnded() const { return rootEnded_; }

    // The parser's current line.
    std::int64_t Line();
    // About how far into the document's bytes the parser is: the bytes fed less those it has not
    // read yet (exact for a document in UTF-8).
    std::uint64_t Offset() const;
    // Open elements, the current one included (an element stays current from its start until
    // the next event after its end, so that a validator's report on its end finds it).
    std::size_t Depth() const { return depth_; }
    // The current element's local name, line and position among its siblings of that name.
    const xmlChar* Name() const { return frames_[depth_ - 1].name; }
    std::int64_t ElementLine() const { return frames_[depth_ - 1].line; }
    std::uint64_t Position() const { return frames_[depth_ - 1].position; }
    // The name and position of the open element at `depth` (1 is the root).
    const xmlChar* NameAt(std::size_t depth) const { return frames_[depth - 1].name; }
    std::uint64_t PositionAt(std::size_t depth) const { return frames_[depth - 1].position; }
    // The element path of the current element, "/TALVXML/ProductStructure/Product[3]"; "" when
    // no element is open.
    std::string Path() const;

    // Appends "/name" or "/name[position]" to `path`, by the rule of SetIndexedNames.
    void AppendStep(std::string& path, const xmlChar* name, std::uint64_t position) const;

    // The parser's handler of its own errors, for a handler that takes the parser's place
    // (a validator's): it reports to the stream whose parser is running.
    static void OnParseError(void* self, xmlErrorPtr error);

    // libxml2's defaults, which its push parser does not enforce itself: the most levels of
    // nesting, and the most bytes in one text (between two tags).
    static constexpr std::size_t kDepthLimit = 256;
    static constexpr std::size_t kTextLimit = 10'000'000;
    // Whether a text of `bytes` bytes may be read; when not, the parser is stopped with one
    // problem.
    bool AcceptText(std::size_t bytes);
    // Stops the parser with one problem, `message`, at the current place.
    void Stop(const std::string& message) { Refuse(message); }

    // Characters of the document, from the parser's handler or a validator's that takes its
    // place: gathered as the text of the current element.
    void Characters(std::string_view text);
    // The text gathered since the last element event, which a validator hands on to its own
    // handler; while it does (`echo`), the parser's handler leaves the same text out.
    std::string_view PendingText() const { return text_; }
    void SetEcho(bool echo) { echo_ = echo; }

private:
    // How many children of each name an open element has had so far.
    struct Frame {
        const xmlChar* name = nullptr;
        std::int64_t line = 0;
        std::uint64_t position = 0;
        std::uint64_t children = 0;
        std::vector<std::pair<const xmlChar*, std::uint64_t>> few; // the first names seen
        std::unordered_map<const xmlChar*, std::uint64_t> many;    // beyond those
        std::uint64_t NextPosition(const xmlChar* child);
    };

    static void OnStartElement(void* self, const xmlChar* localName, const xmlChar* prefix,
                               const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                               int attributeCount, int defaulted, const xmlChar** attributes);
    static void OnEndElement(void* self, const xmlChar* localName, const xmlChar* prefix,
                             const xmlChar* uri);
    static void OnCharacters(void* self, const xmlChar* text, int length);
    static void OnDocumentType(void* self, const xmlChar* name, const xmlChar* publicId,
                               const xmlChar* systemId);

    void PopEnded();
    // Empties the text gathered, and gives back the room a long one took.
    void ClearText();
    // An attribute value as the characters it stands for (kept in values_ until the next tag).
    std::string_view DecodedValue(std::string_view value);
    void Report(const xmlError& error);
    // Stops the parser with one problem.
    void Refuse(const std::string& message);

    xmlParserCtxtPtr parser_ = nullptr;
    ProblemSink* problems_;
    void* validator_ = nullptr;
    std::vector<XmlEvents*> readers_;
    TagGuard guard_;
    std::vector<const xmlChar*> indexed_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    bool ended_ = false; // the current element has ended; it goes at the next event
    std::string text_;
    XmlStartTag tag_;
    std::deque<std::string> values_; // the decoded values of tag_'s attributes
    bool unlimited_ = false;
    bool echo_ = false;
    bool fatal_ = false;
    bool namespaceError_ = false;
    bool documentType_ = false;
    bool rootEnded_ = false;
    std::uint64_t fed_ = 0;     // the document's bytes given to the parser
    std::int64_t lineBase_ = 0; // the parser counts lines in an int: this carries its wraps
    unsigned lastLine_ = 0;
};

} // namespace talvxml::verify
