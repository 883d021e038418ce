// The built-in schema, compiled once for the process, plugged into a stream's parser.
#include "SchemaValidation.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <utility>

#include "BuildSettings.h"
#include "DocumentVerifier.h"
#include "FormatNames.h"
#include "Problems.h"
#include "XmlStream.h"

namespace talvxml::verify {

namespace {

// Compiles the built-in schema texts once for the process and runs libxml2's validator inside the
// parse of an XmlStream. The constructor plugs the validator into the parser and then sets its own
// handlers before the plug's. Text goes to the stream, which gathers it until the next tag; there
// it is handed to the validator in one call, ahead of the tag. Errors come back through OnError,
// which rewords them with SchemaMessage and adds them at the stream's current element. The static
// handlers find their object through the running stream, so it must be registered there while
// parsing.
struct SchemaDeleter {
    void operator()(xmlSchema* schema) const { xmlSchemaFree(schema); }
};
using SchemaPtr = std::unique_ptr<xmlSchema, SchemaDeleter>;

struct Compiled {
    SchemaPtr schema;
    std::string failure; // why there is none
};

// Takes the place of libxml2's default handler, which would print to stderr; a failed compilation
// shows in the null schema instead.
void IgnoreError(void* /*context*/, xmlErrorPtr /*error*/) {}

Compiled Compile(std::string_view text) {
    // libxml2 wants its global state set up before threads share it; repeated calls do nothing.
    xmlInitParser();
    Compiled compiled;
    xmlSchemaParserCtxtPtr context =
        xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
    if (context == nullptr) {
        compiled.failure = "the built-in schema cannot be read";
        return compiled;
    }
    xmlSchemaSetParserStructuredErrors(context, IgnoreError, nullptr);
    compiled.schema.reset(xmlSchemaParse(context));
    xmlSchemaFreeParserCtxt(context);
    if (!compiled.schema) compiled.failure = "the built-in schema cannot be read";
    return compiled;
}

const Compiled& Schema(SchemaKind kind) {
    // Compiled on first use; a compiled schema serves validators on any number of threads.
    static const Compiled streaming = Compile(StreamingSchemaText());
    // Both schemas are compiled by the first call, whichever kind it asks for. Initialization of
    // function statics is thread-safe, so concurrent first calls wait for one compilation.
    static const Compiled whole = Compile(DocumentVerifier::SchemaText());
    return kind == SchemaKind::kStreaming ? streaming : whole;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The parts of "Element 'E': <middle>['V']<tail>'C'." when `raw` has that form.
bool IdentityParts(std::string_view raw, std::string_view middle, std::string_view tail,
                   std::string& element, std::string& value, std::string& constraint) {
    // For "Element 'FileRef': No match found for key-sequence ['id9'] of keyref
    // 'FileRefNamesAFile'." the parts are FileRef, id9 and FileRefNamesAFile. The outputs are
    // written only once the whole form has matched.
    constexpr std::string_view kElement = "Element '";
    if (!StartsWith(raw, kElement) || raw.size() < 2 || raw.substr(raw.size() - 2) != "'.") {
        return false;
    }
    const std::size_t nameEnd = raw.find('\'', kElement.size());
    if (nameEnd == std::string_view::npos) return false;
    const std::string_view rest = raw.substr(nameEnd);
    const std::string head = "': " + std::string(middle) + "['";
    if (!StartsWith(rest, head)) return false;
    const std::string separator = "']" + std::string(tail) + "'";
    // The search runs from the end because the value is document text and may itself contain the
    // separator.
    const std::size_t valueEnd = rest.rfind(separator);
    // A separator that starts inside the head would make the length of the value below negative.
    if (valueEnd == std::string_view::npos || valueEnd < head.size()) return false;
    element = std::string(raw.substr(kElement.size(), nameEnd - kElement.size()));
    value = std::string(rest.substr(head.size(), valueEnd - head.size()));
    const std::size_t constraintStart = valueEnd + separator.size();
    constraint = std::string(rest.substr(constraintStart, rest.size() - 2 - constraintStart));
    return true;
}

} // namespace

namespace {
// A follow-up note that libxml2 adds to an invalid attribute value, or to a key field that is
// missing or invalid: the field's own error has said everything.
bool IsNote(std::string_view raw) {
    return raw.find("No precomputed value available") != std::string_view::npos ||
           raw.find("Not all fields of key identity-constraint") != std::string_view::npos;
}
} // namespace

std::string SchemaMessage(std::string_view raw) {
    while (!raw.empty() && (raw.back() == '\n' || raw.back() == ' ')) raw.remove_suffix(1);
    // The empty result tells OnError to add nothing.
    if (IsNote(raw)) return {};
    std::string message;
    // Names must lose their namespace before the matching below, which compares the element and
    // the constraint with plain names.
    const std::string qualifier = std::string("{") + settings::kNamespace + "}";
    for (std::size_t at = 0; at < raw.size();) {
        if (raw.compare(at, qualifier.size(), qualifier) == 0) {
            at += qualifier.size();
        } else {
            message += raw[at++];
        }
    }
    std::string element, value, constraint;
    if (IdentityParts(message, "No match found for key-sequence ", " of keyref ", element, value,
                      constraint)) {
        // A keyref with another name gets no target, and its message falls through to the end with
        // only the namespaces removed.
        const char* target =
            constraint == "FileRefNamesAFile" ? "the id of no File"
            : constraint == "OwnedNamesAProduct" || constraint == "RootRefsNamesAProduct"
                ? "the id of no Product"
                : nullptr;
        if (target != nullptr) {
            // The message names the product structure as the element here, while the value at
            // fault is one of its root references, so their name is put in its place.
            return (element == format::kProductStructure ? std::string(format::kRootRefs)
                                                         : element) +
                   " " + Quoted(value) + " is " + target;
        }
    }
    // A key and a unique constraint differ only in this wording; both mean a repeated value.
    if (IdentityParts(message, "Duplicate key-sequence ", " in key identity-constraint ", element,
                      value, constraint) ||
        IdentityParts(message, "Duplicate key-sequence ", " in unique identity-constraint ",
                      element, value, constraint)) {
        if (constraint == "InfoNamesDistinct") return "a second Info entry named " + Quoted(value);
        return "id " + Quoted(value) + " is not unique: an earlier " + element + " has it too";
    }
    return message;
}

SchemaValidation::SchemaValidation(XmlStream& stream, ProblemSink& problems, SchemaKind kind)
    : stream_(stream), problems_(problems) {
    // Each failure below adds one problem without a place and returns before the handlers are
    // replaced, so parsing goes on without validation and the destructor meets null pointers.
    const Compiled& compiled = Schema(kind);
    if (!compiled.schema) {
        problems_.Add(0, "", compiled.failure);
        return;
    }
    xmlParserCtxtPtr parser = stream_.Parser();
    // Without a parser the context stays null, and the next test reports both cases.
    if (parser != nullptr) context_ = xmlSchemaNewValidCtxt(compiled.schema.get());
    if (context_ == nullptr) {
        problems_.Add(0, "", "out of memory while starting the schema validation");
        return;
    }
    xmlSchemaSetValidStructuredErrors(context_, OnError, this);
    // The plug puts its own handler table and user data into the parser and calls the earlier ones
    // itself. That is why parser->sax is read only after this: the handlers saved and replaced
    // below are the plug's, not the stream's.
    plug_ = xmlSchemaSAXPlug(context_, &parser->sax, &parser->userData);
    if (plug_ == nullptr) {
        problems_.Add(0, "", "out of memory while starting the schema validation");
        return;
    }
    // The validator's handler takes the parser's place; its own errors still go to the stream,
    // and texts come to it whole.
    xmlSAXHandler& handler = *parser->sax;
    handler.serror = XmlStream::OnParseError;
    textHandler_ = handler.characters;
    startHandler_ = handler.startElementNs;
    endHandler_ = handler.endElementNs;
    // Plain text, ignorable whitespace and CDATA all go the same way, so no piece reaches the
    // validator past the gathering or out of order.
    handler.characters = OnText;
    handler.ignorableWhitespace = OnText;
    handler.cdataBlock = OnText;
    handler.startElementNs = OnStartElement;
    handler.endElementNs = OnEndElement;
    stream_.SetValidator(this);
}

// The user data that libxml2 passes to these handlers is the plug, not this object, so the object
// is reached through the stream being parsed. This holds only while a stream is running and after
// SetValidator.
SchemaValidation& SchemaValidation::Of() {
    return *static_cast<SchemaValidation*>(XmlStream::Running()->Validator());
}

void SchemaValidation::HandOnText(void* plug) {
    const std::string_view text = stream_.PendingText();
    if (text.empty()) return;
    // The plug's handler also passes the text on to the handler that was there before it. Echo is
    // on for just this call, as the stream already holds this text.
    stream_.SetEcho(true);
    textHandler_(plug, reinterpret_cast<const xmlChar*>(text.data()),
                 static_cast<int>(text.size()));
    stream_.SetEcho(false);
}

void SchemaValidation::OnText(void* /*plug*/, const xmlChar* text, int length) {
    Of().stream_.Characters(
        std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}

void SchemaValidation::OnStartElement(void* plug, const xmlChar* localName, const xmlChar* prefix,
                                      const xmlChar* uri, int namespaceCount,
                                      const xmlChar** namespaces, int attributeCount, int defaulted,
                                      const xmlChar** attributes) {
    SchemaValidation& validation = Of();
    // Text before a start tag belongs to the element around it, so the validator must get it
    // before the new element opens.
    validation.HandOnText(plug);
    validation.startHandler_(plug, localName, prefix, uri, namespaceCount, namespaces,
                             attributeCount, defaulted, attributes);
}

void SchemaValidation::OnEndElement(void* plug, const xmlChar* localName, const xmlChar* prefix,
                                    const xmlChar* uri) {
    SchemaValidation& validation = Of();
    // The validator checks an element's content when it ends, so the last text has to arrive
    // first.
    validation.HandOnText(plug);
    validation.endHandler_(plug, localName, prefix, uri);
}

// The stream and its parser must still exist here, since unplugging gives the parser its earlier
// handlers back. The plug uses the context and so is removed before the context is freed.
SchemaValidation::~SchemaValidation() {
    stream_.SetValidator(nullptr);
    if (plug_ != nullptr) xmlSchemaSAXUnplug(plug_);
    if (context_ != nullptr) xmlSchemaFreeValidCtxt(context_);
}

void SchemaValidation::OnError(void* self, xmlErrorPtr error) {
    auto& validation = *static_cast<SchemaValidation*>(self);
    if (error == nullptr || error->message == nullptr) return;

    const std::string_view raw = error->message;
    if (validation.skipRoot_ &&
        raw.find("No matching global declaration available for the validation root") !=
            std::string_view::npos) {
        return;
    }
    // Past the limit the message is not built, only counted. Notes are left out in both branches,
    // so the count doesn't depend on the limit.
    if (!validation.problems_.Keeps()) {
        // The list has ended: counted, unless it is a note that SchemaMessage leaves out.
        if (!IsNote(raw)) validation.problems_.Omit();
        return;
    }
    const std::string message = SchemaMessage(raw);
    if (message.empty()) return;
    XmlStream& stream = validation.stream_;
    // With no element open there is no path to give, and the parser's current line stands in for
    // the element's.
    if (stream.Depth() == 0) {
        validation.problems_.Add(stream.Line(), "", message);
        return;
    }
    validation.problems_.Add(stream.ElementLine(), stream.Path(), message);
}

} // namespace talvxml::verify
