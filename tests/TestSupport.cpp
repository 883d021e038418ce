// Test helpers: temporary folders, trace capture, conversions and libxml2 parsing.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "BuildSettings.h"
#include "DocumentVerifier.h"
#include "PLMBasicFileUtilities.h"
#include "TraceLog.h"

namespace fs = std::filesystem;

namespace talvxml::test {

// The process id separates test programs running at once, the atomic counter separates folders
// made by threads of this one, and the random part avoids folders left by an earlier process with
// the same id.
TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (;;) {
        fs::path candidate = fs::temp_directory_path() /
                             ("talvxml-test-" + std::to_string(getpid()) + "-" +
                              std::to_string(counter++) + "-" + std::to_string(random() % 100000));
        // create_directory returns false when the folder already exists, and the loop then tries
        // another name. Other failures throw, so an unusable temporary folder does not make it
        // loop forever.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
}

// Tests may take permissions away from entries, so the owner's are given back before removal. The
// calls report through `error` because a destructor must not throw.
TempDir::~TempDir() {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // A folder gets its permissions before increment descends into it, which makes its entries
        // reachable.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    // The walk yields what is in path_ but not path_ itself, and removing entries needs write
    // permission on the folder that holds them.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

// The name may contain folders, which are made as needed: "sub/meta.csv" creates "sub" first. A
// file already there is replaced.
fs::path TempDir::Write(const std::string& name, std::string_view content) const {
    fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    WriteFile(file, content);
    return file;
}

void WriteFile(const fs::path& path, std::string_view content) {
    // Binary mode keeps line ends and NUL bytes exactly as given, so tests can compare contents
    // byte for byte.
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

fs::path TempDir::Mkdir(const std::string& name) const {
    fs::path folder = path_ / name;
    fs::create_directories(folder);
    return folder;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened reads as empty, so callers can't tell it from an empty file.
    // Convert relies on this when a run wrote no document.
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Held by shared_ptr from both the capture and the sink, so a sink still running while the capture
// is destroyed has a valid mutex and vector.
struct TraceCapture::State {
    std::mutex mutex;
    std::vector<std::string> lines;
};

TraceCapture::TraceCapture() : state_(std::make_shared<State>()) {
    // The lambda copies this local pointer; capturing the member would capture `this` instead and
    // tie the sink to the capture's lifetime.
    std::shared_ptr<State> state = state_;
    TraceLog::SetSink([state](std::string_view line) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->lines.emplace_back(line);
    });
}

TraceCapture::~TraceCapture() {
    // This does not bring back a sink set earlier, so captures can't be nested. Convert makes its
    // own, which ends the capturing of one its caller holds.
    TraceLog::SetSink(nullptr);
}

// The reference is handed out without the lock, so read it once the traced work has finished.
const std::vector<std::string>& TraceCapture::lines() const {
    return state_->lines;
}

// The document is read whatever the status, so after a failed run it is the file that was in the
// output folder before, or empty if there was none. Passing the builder in lets a test run several
// conversions with the same one.
Conversion Convert(TALVXMLBuilder& builder, const fs::path& input, const fs::path& output) {
    Conversion result;
    TraceCapture trace;
    OXEUnicodeString in(input.string());
    OXEUnicodeString out(output.string());
    int unused1 = 0, unused2 = 0;
    result.status = builder.convertIntoTALVXML(in, out, unused1, unused2);
    result.document = ReadFile(output / "TALVXML.xml");
    result.trace = trace.lines();
    return result;
}

Conversion Convert(const fs::path& input, const fs::path& output) {
    TALVXMLBuilder builder;
    return Convert(builder, input, output);
}

MemoryWriter::MemoryWriter() : handle(std::make_unique<XMLStreamWriter>(sink)) {}

std::string MemoryWriter::Finish() {
    // The document must be ended before the sink is read, or the text could lack its end. Callers
    // close their own elements first, as WriteInside does.
    PLMBasicFileUtilities::endDocument(handle);
    return sink.text;
}

XmlDocument::XmlDocument(const std::string& text) {
    // libxml2 keeps the last error per thread; clearing it makes sure that the message below comes
    // from this parse.
    xmlResetLastError();
    // NOBLANKS drops ignorable whitespace nodes such as indentation, HUGE lifts the parser's
    // built-in size limits, and NONET forbids network access. The size is passed as an int, so the
    // text must be under 2 GiB.
    doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), "document.xml", nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_HUGE);
    if (doc_ == nullptr) {
        const xmlError* e = xmlGetLastError();
        error_ = e != nullptr && e->message != nullptr ? e->message : "not well-formed";
        if (e != nullptr) error_ += " at line " + std::to_string(e->line);
    }
}

XmlDocument::~XmlDocument() {
    if (doc_ != nullptr) xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
}

namespace {
// Owns both libxml2 objects. It is filled through a reference and must not be copied, since two
// copies would free the same pointers.
struct XPathResult {
    xmlXPathContextPtr context = nullptr;
    xmlXPathObjectPtr object = nullptr;
    ~XPathResult() {
        if (object != nullptr) xmlXPathFreeObject(object);
        if (context != nullptr) xmlXPathFreeContext(context);
    }
};

void Evaluate(void* doc, const std::string& xpath, XPathResult& result) {
    // A document that did not parse leaves the result null, so Values returns no values and Eval
    // an empty string.
    if (doc == nullptr) return;
    result.context = xmlXPathNewContext(static_cast<xmlDocPtr>(doc));
    // XPath 1.0 has no default namespace: an unprefixed name matches only elements in no
    // namespace, so queries have to write "t:Product".
    xmlXPathRegisterNs(result.context, reinterpret_cast<const xmlChar*>("t"),
                       reinterpret_cast<const xmlChar*>(talvxml::settings::kNamespace));
    result.object =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), result.context);
}

// Takes ownership of the text, copying it before xmlFree. Null becomes an empty string.
std::string ToString(xmlChar* text) {
    std::string value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return value;
}
} // namespace

std::vector<std::string> XmlDocument::Values(const std::string& xpath) const {
    XPathResult result;
    Evaluate(doc_, xpath, result);
    std::vector<std::string> values;
    // Only expressions that select nodes have a node set. A number such as count(//t:Product)
    // yields no values here and has to go through Eval.
    if (result.object == nullptr || result.object->nodesetval == nullptr) return values;
    for (int i = 0; i < result.object->nodesetval->nodeNr; ++i) {
        values.push_back(ToString(xmlNodeGetContent(result.object->nodesetval->nodeTab[i])));
    }
    return values;
}

std::string XmlDocument::Eval(const std::string& xpath) const {
    XPathResult result;
    Evaluate(doc_, xpath, result);
    if (result.object == nullptr) return {};
    // A node set converts to the text of its first node in document order, a number to its digits,
    // and a boolean to "true" or "false".
    return ToString(xmlXPathCastToString(result.object));
}

// Empty when there are no problems, so a test can compare with "" and a failure prints the whole
// list.
std::string ProblemLines(const std::vector<VerifyProblem>& problems) {
    std::string lines;
    for (const VerifyProblem& problem : problems) lines += problem.ToString() + "\n";
    return lines;
}

// Lines count from 1, and 0 means the text was not found. In "a\nb\nc" the "c" is at offset 4 with
// two line ends before it, which gives 3.
std::int64_t LineOf(const std::string& document, const std::string& text) {
    const std::size_t at = document.find(text);
    return at == std::string::npos
               ? 0
               : 1 + std::count(document.begin(), document.begin() + static_cast<long>(at), '\n');
}

std::string SchemaErrors(const std::string& document) {
    return ProblemLines(DocumentVerifier::SchemaProblems(document));
}

std::string VerifyErrors(const std::string& document, const std::string& inputFolder) {
    DocumentVerifier verifier;
    verifier.SetInputFolder(inputFolder);
    return ProblemLines(verifier.Verify(document).problems);
}

std::string VerifyFileErrors(const std::filesystem::path& path, const std::string& inputFolder) {
    DocumentVerifier verifier;
    verifier.SetInputFolder(inputFolder);
    return ProblemLines(verifier.VerifyFile(path.string()).problems);
}

ExportMetadata SampleMetadata(const char* uniqueId) {
    ExportMetadata m;
    m.name = "Centrifugal pump";
    m.uniqueId = uniqueId;
    m.description = "Pump, 40 mm";
    m.timeCreated = "2024-06-10T06:13:20.0Z";
    m.timeModified = "2024-06-17T04:53:20.0Z";
    return m;
}

// Runs `write` inside an open `outer` element, so a part of the document can be tested without a
// whole conversion. Setting the id counter first makes the generated ids predictable, and its
// final value shows how far it moved.
WrittenElements WriteInside(
    const char* outer, int counter,
    const std::function<void(TALVXMLBuilder&, OXEIXMLPPWriter_var&)>& write) {
    TALVXMLBuilder builder;
    TALVXMLBuilderTestAccess::idCounter(builder) = counter;
    TraceCapture trace;
    MemoryWriter memory;
    memory.handle->StartElement(outer, "", "");
    write(builder, memory.handle);
    // Only `outer` may still be open here. Another depth means that the callback left an element
    // open or closed one too many.
    EXPECT_EQ(memory.writer().Depth(), 1u) << "the writers close what they open";
    memory.handle->EndElement();
    // Braced initializers are evaluated left to right, so the document is finished before the
    // trace lines and the counter are read.
    return {memory.Finish(), trace.lines(), TALVXMLBuilderTestAccess::idCounter(builder)};
}

} // namespace talvxml::test
