// The one-pass reader: libxml2's push parser with SAX2 events, stopped at a document type
// declaration; element paths from counters kept per open element.
#include "XmlStream.h"

#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "Problems.h"

namespace talvxml::verify {

namespace {

// The stream whose parser is running on this thread: libxml2 hands a parser's error to the
// handler with the parser's user data, which is a validator's once one is plugged in.
thread_local XmlStream* tRunning = nullptr;

// libxml2 writes some errors that belong to no parser (of encoding conversion) to its generic
// error handler, stderr by default; while a stream's parser runs they are dropped, as the parser
// reports the error that they lead to.
void IgnoreGenericError(void* /*context*/, const char* /*format*/, ...) {}

// Makes `stream` the running one on this thread for its lifetime.
class RunningGuard {
public:
    explicit RunningGuard(XmlStream* stream)
        : previous_(tRunning),
          genericError_(xmlGenericError),
          genericErrorContext_(xmlGenericErrorContext) {
        tRunning = stream;
        xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
    }
    ~RunningGuard() {
        xmlSetGenericErrorFunc(genericErrorContext_, genericError_);
        tRunning = previous_;
    }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    XmlStream* previous_;
    xmlGenericErrorFunc genericError_;
    void* genericErrorContext_;
};

std::string_view View(const xmlChar* text) {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : "";
}

// The parser's message without its line end.
std::string Message(const xmlError& error) {
    std::string_view text = View(reinterpret_cast<const xmlChar*>(error.message));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return std::string(text);
}

// The options of every parse: no network, and nothing that reads or expands a DTD or an entity
// (no XML_PARSE_NOENT, XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR, XML_PARSE_DTDVALID,
// XML_PARSE_XINCLUDE). Unless lifted, libxml2's own limits hold as in every parser that uses it
// by default (no XML_PARSE_HUGE): 256 levels of nesting, 10,000,000 bytes in one text, name or
// attribute value.
constexpr int kOptions = XML_PARSE_NONET;

// The pieces handed to the parser: small enough that its look-ahead stays within its limits.
constexpr std::size_t kPiece = 64 * 1024;

// libxml2's words for its limits, and what they mean.
std::string Explained(std::string message) {
    if (message.find("Huge input lookup") != std::string::npos ||
        message.find("huge text") != std::string::npos) {
        message +=
            " (a text, name or attribute value of more than 10,000,000 bytes, more than "
            "XML parsers read by default)";
    }
    return message;
}

xmlSAXHandler MakeHandler(startElementNsSAX2Func start, endElementNsSAX2Func end,
                          charactersSAXFunc characters, internalSubsetSAXFunc documentType,
                          xmlStructuredErrorFunc error) {
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = start;
    handler.endElementNs = end;
    handler.characters = characters;
    handler.ignorableWhitespace = characters;
    handler.cdataBlock = characters;
    handler.internalSubset = documentType;
    handler.serror = error;
    return handler;
}

} // namespace

void AppendText(std::string& to, std::string_view bytes) {
    const std::size_t needed = to.size() + bytes.size();
    if (needed > to.capacity()) {
        to.reserve(std::max(needed, std::min(2 * to.capacity(), TagGuard::kValueLimit)));
    }
    to.append(bytes);
}

const XmlAttribute* XmlStartTag::Attribute(const xmlChar* local) const {
    for (const XmlAttribute& attribute : attributes) {
        if (attribute.name == local && attribute.uri == nullptr) return &attribute;
    }
    return nullptr;
}

std::uint64_t XmlStream::Frame::NextPosition(const xmlChar* child) {
    ++children;
    for (auto& [seen, count] : few) {
        if (seen == child) return ++count;
    }
    constexpr std::size_t kFew = 16;
    if (few.size() < kFew) {
        few.emplace_back(child, 1);
        return 1;
    }
    return ++many[child];
}

XmlStream::XmlStream(ProblemSink* problems, bool unlimited)
    : problems_(problems), guard_(!unlimited), unlimited_(unlimited) {
    xmlInitParser();
    xmlSAXHandler handler =
        MakeHandler(OnStartElement, OnEndElement, OnCharacters, OnDocumentType, OnParseError);
    parser_ = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr);
    if (parser_ != nullptr) xmlCtxtUseOptions(parser_, kOptions | (unlimited ? XML_PARSE_HUGE : 0));
    frames_.resize(8);
}

void XmlStream::Initialize() {
    xmlInitParser();
}

XmlStream::~XmlStream() {
    if (parser_ != nullptr) xmlFreeParserCtxt(parser_);
}

const xmlChar* XmlStream::Intern(std::string_view name) {
    // No parser (it could not be started) or no room in its dictionary: no memory left.
    const xmlChar* interned =
        parser_ == nullptr
            ? nullptr
            : xmlDictLookup(parser_->dict, reinterpret_cast<const xmlChar*>(name.data()),
                            static_cast<int>(name.size()));
    if (interned == nullptr) throw std::bad_alloc();
    return interned;
}

bool XmlStream::Feed(std::string_view piece) {
    if (parser_ == nullptr) {
        if (!fatal_ && problems_ != nullptr) {
            problems_->Add(0, "", "out of memory while starting the parser");
        }
        fatal_ = true;
    }
    if (Stopped()) return false;
    const RunningGuard running(this);
    while (!piece.empty() && !Stopped()) {
        const std::size_t size = std::min(piece.size(), kPiece);
        const std::size_t tag =
            unlimited_ ? std::string_view::npos : guard_.Scan(piece.substr(0, size));
        if (tag != std::string_view::npos) {
            // The bytes up to the tag's "<", so that the problem stands where the tag begins.
            fed_ += tag;
            if (tag > 0) xmlParseChunk(parser_, piece.data(), static_cast<int>(tag), 0);
            PopEnded(); // the problem stands in the element around the tag
            Refuse(guard_.Passed());
            break;
        }
        fed_ += size;
        xmlParseChunk(parser_, piece.data(), static_cast<int>(size), 0);
        piece.remove_prefix(size);
    }
    return !Stopped();
}

void XmlStream::Finish() {
    if (parser_ != nullptr && !Stopped()) {
        const RunningGuard running(this);
        xmlParseChunk(parser_, nullptr, 0, 1);
        // A parser that stopped on an error it did not report (one of encoding conversion).
        if (!Stopped() && parser_->wellFormed == 0) {
            fatal_ = true;
            if (problems_ != nullptr) {
                problems_->Add(Line(), "",
                               "not well-formed XML: the parser stopped on an error of its own "
                               "(code " +
                                   std::to_string(parser_->errNo) + ")");
            }
        }
    }
    PopEnded();
}

XmlStream* XmlStream::Running() {
    return tRunning;
}

std::int64_t XmlStream::Line() {
    if (parser_ == nullptr || parser_->input == nullptr) return lineBase_ + lastLine_;
    // libxml2 counts in an int; a count that went down has wrapped past 2^32 (the parser
    // reports far more often than every 2^32 lines).
    const auto raw = static_cast<unsigned>(parser_->input->line);
    if (raw < lastLine_) lineBase_ += std::int64_t{1} << 32;
    lastLine_ = raw;
    return lineBase_ + raw;
}

std::uint64_t XmlStream::Offset() const {
    if (parser_ == nullptr || parser_->input == nullptr || parser_->input->cur == nullptr ||
        parser_->input->end < parser_->input->cur) {
        return fed_;
    }
    const auto unread = static_cast<std::uint64_t>(parser_->input->end - parser_->input->cur);
    return unread <= fed_ ? fed_ - unread : 0;
}

void XmlStream::AppendStep(std::string& path, const xmlChar* name, std::uint64_t position) const {
    path += '/';
    path += View(name);
    if (position > 1 || std::find(indexed_.begin(), indexed_.end(), name) != indexed_.end()) {
        path += '[';
        path += std::to_string(position);
        path += ']';
    }
}

std::string XmlStream::Path() const {
    std::string path;
    for (std::size_t i = 0; i < depth_; ++i) AppendStep(path, frames_[i].name, frames_[i].position);
    return path;
}

void XmlStream::PopEnded() {
    if (!ended_) return;
    ended_ = false;
    --depth_;
}

void XmlStream::OnStartElement(void* self, const xmlChar* localName, const xmlChar* /*prefix*/,
                               const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                               int attributeCount, int /*defaulted*/, const xmlChar** attributes) {
    auto& stream = *static_cast<XmlStream*>(self);
    stream.PopEnded();
    if (!stream.unlimited_ && stream.depth_ >= kDepthLimit) {
        stream.Refuse("more than " + std::to_string(kDepthLimit) +
                      " levels of nesting, more than XML parsers accept by default; the document "
                      "is not read further");
        return;
    }
    if (stream.depth_ == stream.frames_.size()) stream.frames_.resize(stream.frames_.size() * 2);
    Frame& frame = stream.frames_[stream.depth_];
    frame.name = localName;
    frame.line = stream.Line();
    frame.position =
        stream.depth_ > 0 ? stream.frames_[stream.depth_ - 1].NextPosition(localName) : 1;
    frame.children = 0;
    frame.few.clear();
    frame.many.clear();
    ++stream.depth_;

    XmlStartTag& tag = stream.tag_;
    tag.name = localName;
    tag.uri = uri;
    tag.attributes.clear();
    stream.values_.clear();
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** a = attributes + 5 * i;
        const std::string_view value(reinterpret_cast<const char*>(a[3]),
                                     static_cast<std::size_t>(a[4] - a[3]));
        tag.attributes.push_back({a[0], a[1], a[2], stream.DecodedValue(value)});
    }
    tag.namespaces.clear();
    for (int i = 0; i < namespaceCount; ++i) {
        tag.namespaces.emplace_back(namespaces[2 * i], namespaces[2 * i + 1]);
    }
    stream.ClearText();
    for (XmlEvents* reader : stream.readers_) reader->OnStart(stream, tag);
}

std::string_view XmlStream::DecodedValue(std::string_view value) {
    // Without entity replacement libxml2 hands an attribute value's "&" (written "&amp;" or
    // "&#38;") on as the five characters "&#38;", for a tree to parse again; no other "&" can
    // stand in a value it reports, so each of them is the one character.
    constexpr std::string_view kAmpersand = "&#38;";
    if (value.find('&') == std::string_view::npos) return value;
    std::string& decoded = values_.emplace_back();
    std::size_t references = 0;
    for (std::size_t at = value.find(kAmpersand); at != std::string_view::npos;
         at = value.find(kAmpersand, at + kAmpersand.size())) {
        ++references;
    }
    decoded.reserve(value.size() - references * (kAmpersand.size() - 1));
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t next = value.find(kAmpersand, at);
        decoded.append(value.substr(at, next - at));
        if (next == std::string_view::npos) break;
        decoded += '&';
        at = next + kAmpersand.size();
    }
    return decoded;
}

void XmlStream::OnEndElement(void* self, const xmlChar* /*localName*/, const xmlChar* /*prefix*/,
                             const xmlChar* /*uri*/) {
    auto& stream = *static_cast<XmlStream*>(self);
    stream.PopEnded();
    const bool leaf = stream.frames_[stream.depth_ - 1].children == 0;
    for (XmlEvents* reader : stream.readers_) reader->OnEnd(stream, stream.text_, leaf);
    stream.ClearText();
    stream.ended_ = true;
    if (stream.depth_ == 1) stream.rootEnded_ = true;
}

void XmlStream::OnCharacters(void* self, const xmlChar* text, int length) {
    auto& stream = *static_cast<XmlStream*>(self);
    if (stream.echo_) return; // a validator hands on what it took from here
    stream.Characters(
        std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}

void XmlStream::Characters(std::string_view text) {
    PopEnded();
    if (!AcceptText(text_.size() + text.size())) return;
    AppendText(text_, text);
}

void XmlStream::ClearText() {
    constexpr std::size_t kKept = 64 * 1024;
    text_.clear();
    if (text_.capacity() > kKept) std::string().swap(text_);
}

bool XmlStream::AcceptText(std::size_t bytes) {
    if (unlimited_ || bytes <= kTextLimit) return !Stopped();
    Refuse(
        "a text of more than 10,000,000 bytes, more than XML parsers read by default; the "
        "document is not read further");
    return false;
}

void XmlStream::Refuse(const std::string& message) {
    if (Stopped()) return;
    fatal_ = true;
    if (problems_ != nullptr) problems_->Add(Line(), depth_ > 0 ? Path() : "", message);
    xmlStopParser(parser_);
}

void XmlStream::OnDocumentType(void* self, const xmlChar* /*name*/, const xmlChar* /*publicId*/,
                               const xmlChar* /*systemId*/) {
    // Called when "<!DOCTYPE name ..." has been read, before any declaration inside it.
    auto& stream = *static_cast<XmlStream*>(self);
    stream.documentType_ = true;
    if (stream.problems_ != nullptr) {
        stream.problems_->Add(stream.Line(), "",
                              "the document has a document type declaration; the format has none "
                              "(it is not read further)");
    }
    xmlStopParser(stream.parser_);
}

void XmlStream::OnParseError(void* /*self*/, xmlErrorPtr error) {
    if (tRunning != nullptr && error != nullptr) tRunning->Report(*error);
}

void XmlStream::Report(const xmlError& error) {
    if (fatal_ || documentType_) return; // what follows the first fatal error says nothing new
    std::string message;
    if (error.level == XML_ERR_FATAL) {
        fatal_ = true;
        message = "not well-formed XML: " + Explained(Message(error));
    } else if (error.domain == XML_FROM_NAMESPACE) {
        namespaceError_ = true;
        message = "not namespace-well-formed XML: " + Message(error);
    } else {
        message =
            (error.level == XML_ERR_WARNING ? "XML warning: " : "XML error: ") + Message(error);
    }
    if (problems_ != nullptr) problems_->Add(Line(), "", message);
}

} // namespace talvxml::verify
