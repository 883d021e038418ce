// What the tests share: temporary folders, trace capture, conversions, parsed documents.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentVerifier.h"
#include "ExportMetadata.h"
#include "MetadataReader.h"
#include "OXEIXMLPPWriter.h"
#include "TALVXMLBuilder.h"
#include "TALVXMLBuilderTestAccess.h"
#include "Utf8Path.h"
#include "XMLStreamWriter.h"

namespace talvxml::test {

// A path from UTF-8 text, and UTF-8 text from a path (see Utf8Path.h).
using talvxml::PathFromUtf8;
inline std::string Utf8(const std::filesystem::path& path) {
    return talvxml::Utf8FromPath(path);
}

// The path of `name` in `folder` as the run joins them: with "\\" on Windows, "/" elsewhere.
inline std::string Joined(const std::string& folder, const std::string& name) {
    return folder + kFolderSeparator + name;
}

using talvxml::VerifyProblem;

// A fresh, empty folder under the system's temporary folder, removed with everything in it
// when the object goes (permissions are restored first, so mode-000 entries go too).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return Utf8(path_); }
    // Writes `content` to the file `name` (UTF-8; folders on the way are made); returns its path.
    std::filesystem::path Write(const std::string& name, std::string_view content = {}) const;
    // Makes the sub-folder `name` (UTF-8); returns its path.
    std::filesystem::path Mkdir(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// The process's current folder set to `folder` while it lives.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(previous_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// Creates (or replaces) the file at `path` with `content`; false when it cannot. On Windows the
// path goes in its extended form, so that names such as "CON" or "a." and paths beyond
// MAX_PATH are made as they are.
bool WriteFile(const std::filesystem::path& path, std::string_view content);

// The whole content of a file, or "" when it cannot be read (on Windows through its extended
// path, as WriteFile writes it).
std::string ReadFile(const std::filesystem::path& path);

// Collects the trace lines while it lives.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    const std::vector<std::string>& lines() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// One conversion of `input` into `output` with `builder`, its status, document and trace.
struct Conversion {
    long status = 0;
    std::string document;           // the bytes of output/TALVXML.xml, "" when there is none
    std::vector<std::string> trace; // the trace lines in order
};
Conversion Convert(TALVXMLBuilder& builder, const std::filesystem::path& input,
                   const std::filesystem::path& output);
// The same on a fresh builder.
Conversion Convert(const std::filesystem::path& input, const std::filesystem::path& output);

// A writer handle on an in-memory document, for calling element writers directly.
struct MemoryWriter {
    MemoryWriter();
    StringXMLSink sink;
    OXEIXMLPPWriter_var handle;
    XMLStreamWriter& writer() { return *static_cast<XMLStreamWriter*>(handle.Get()); }
    // Ends the document and returns its bytes.
    std::string Finish();
};

// A document parsed with libxml2 (no network, no entity loading).
class XmlDocument {
public:
    // Parses `text`; ok() tells whether it is well-formed, error() says why not.
    explicit XmlDocument(const std::string& text);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    bool ok() const { return doc_ != nullptr; }
    const std::string& error() const { return error_; }
    // The string values of the nodes an XPath expression selects, in document order. The
    // document's namespace is bound to the prefix "t": "/t:TALVXML/t:File/@id".
    std::vector<std::string> Values(const std::string& xpath) const;
    // The string value of an XPath expression, e.g. "count(//t:Product)".
    std::string Eval(const std::string& xpath) const;

private:
    void* doc_ = nullptr; // xmlDocPtr
    std::string error_;
};

// What keeps `document` from being well-formed and valid against the format's schema (the one
// built into talvxml_verify), one problem a line with its line number; "" when it is valid.
std::string SchemaErrors(const std::string& document);
// The problems, one a line as `talvxml verify` prints them.
std::string ProblemLines(const std::vector<VerifyProblem>& problems);
// The 1-based line on which `text` first occurs in `document`; 0 when it does not.
std::int64_t LineOf(const std::string& document, const std::string& text);
// What `talvxml verify` finds wrong with `document`, one problem a line; "" when it accepts it.
// A non-empty `inputFolder` is the component folder whose metadata the key is checked with.
std::string VerifyErrors(const std::string& document, const std::string& inputFolder = "");
// The same for the document in the file `path`, which may lie in `inputFolder` itself.
std::string VerifyFileErrors(const std::filesystem::path& path, const std::string& inputFolder);

// Metadata of a sample component: every field set, the unique identifier `uniqueId`.
ExportMetadata SampleMetadata(const char* uniqueId);

// What element writers wrote inside one open element, and the builder's counter afterwards.
struct WrittenElements {
    std::string text;               // the whole document: `outer` and what was written in it
    std::vector<std::string> trace; // the trace lines of the calls
    int counterAfter = 0;
};
// Sets a new builder's counter to `counter`, opens the element `outer` on a memory writer, has
// `write` call element writers, checks that they left the writer inside `outer`, closes it.
WrittenElements WriteInside(
    const char* outer, int counter,
    const std::function<void(TALVXMLBuilder&, OXEIXMLPPWriter_var&)>& write);

} // namespace talvxml::test
