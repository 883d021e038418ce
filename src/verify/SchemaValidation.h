// Validation against the format's schema, in the same pass as the rest of the checks: a
// libxml2 validator plugged into a stream's parser.
#pragma once

#include <libxml/xmlschemas.h>

#include <string>
#include <string_view>

namespace talvxml::verify {

class ProblemSink;
class XmlStream;

// The schema texts built into the library: the installed one, and the same without its
// identity constraints, whose rules the document checks apply themselves (in less memory than
// libxml2's tables of every key).
std::string_view StreamingSchemaText();

enum class SchemaKind {
    kStreaming, // without identity constraints
    kWhole,     // as installed
};

// Validates what `stream` parses against the built-in schema; each problem goes to `problems`
// at the stream's current element, in the format's words (names without their namespace).
class SchemaValidation {
public:
    SchemaValidation(XmlStream& stream, ProblemSink& problems, SchemaKind kind);
    ~SchemaValidation();
    SchemaValidation(const SchemaValidation&) = delete;
    SchemaValidation& operator=(const SchemaValidation&) = delete;

    // Leaves out the validator's "no declaration for the validation root" once the document
    // checks have said why (the root is in another namespace).
    void SkipRootDeclaration() { skipRoot_ = true; }

private:
    static void OnError(void* self, xmlErrorPtr error);
    // The validator gathers a text by appending each piece to the whole (quadratic in the
    // text's length): its pieces are gathered by the stream, as its readers need them whole,
    // and handed on in one, before the next tag.
    static void OnText(void* plug, const xmlChar* text, int length);
    static void OnStartElement(void* plug, const xmlChar* localName, const xmlChar* prefix,
                               const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                               int attributeCount, int defaulted, const xmlChar** attributes);
    static void OnEndElement(void* plug, const xmlChar* localName, const xmlChar* prefix,
                             const xmlChar* uri);
    static SchemaValidation& Of();
    void HandOnText(void* plug);

    XmlStream& stream_;
    ProblemSink& problems_;
    xmlSchemaValidCtxtPtr context_ = nullptr;
    xmlSchemaSAXPlugPtr plug_ = nullptr;
    bool skipRoot_ = false;
    charactersSAXFunc textHandler_ = nullptr;
    startElementNsSAX2Func startHandler_ = nullptr;
    endElementNsSAX2Func endHandler_ = nullptr;
};

// libxml2's message of a schema error in the format's words: without the "{namespace}" before
// every name, and its identity-constraint messages as the document checks say them. Empty for
// a note that adds nothing to an error already reported.
std::string SchemaMessage(std::string_view raw);

} // namespace talvxml::verify
