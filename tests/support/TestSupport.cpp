// Test helpers: temporary folders, trace capture, conversions and libxml2 parsing.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#ifdef _WIN32
#include <process.h>
#include <windows.h>

#include "Win32Paths.h"
#else
#include <unistd.h>
#endif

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

// Gives tests scratch folders, byte-exact file access, trace capture, conversions and XML
// inspection. Convert runs a builder while a TraceCapture is installed as the TraceLog sink, then
// reads the result back through ReadFile. That text can go to XmlDocument for XPath queries, or to
// the DocumentVerifier wrappers, which flatten problems into one string that is empty when there
// are none. WriteInside skips the files and drives element writers against a MemoryWriter. The
// sink is shared state: ending a capture sets it to null instead of putting an earlier one back,
// so captures must not overlap.
TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (;;) {
        // Process 4242 making its first folder with a random value of 123456789 gets
        // "talvxml-test-4242-0-56789". The atomic counter keeps threads of one process apart.
        fs::path candidate = fs::temp_directory_path() /
                             ("talvxml-test-" + std::to_string(getpid()) + "-" +
                              std::to_string(counter++) + "-" + std::to_string(random() % 100000));
        // False means that the folder already exists, so the loop tries another name; other
        // failures throw and so leave the loop.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
}

#ifdef _WIN32
namespace {
// Removes `folder` and everything in it through extended paths: std::filesystem would take a
// name such as "..." or "a." for another one (Win32 drops final dots) and never finish.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // Compares whole names, so an entry called "..." is still removed, while following
            // ".." would climb out of the tree.
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            // DeleteFileW refuses read-only files, so the attributes are reset first. The tests
            // below use the copy in `entry`, which still holds the directory and reparse bits.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                RemoveTree(path);
            } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveDirectoryW(path.c_str()); // a link to a folder: the link only
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &entry) != 0);
        // The search handle has to be closed before the folder is removed, as an open one keeps
        // the folder in use.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}
} // namespace

TempDir::~TempDir() {
    RemoveTree(talvxml::win32::ExtendedPath(Utf8(path_)));
}
#else
TempDir::~TempDir() {
    std::error_code error;
    // An entry gets its permissions before increment() tries to open it, which lets the walk enter
    // a mode-000 folder. increment() also overwrites `error`, so one entry whose permissions
    // cannot be changed does not end the walk.
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, error);
}
#endif

fs::path TempDir::Write(const std::string& name, std::string_view content) const {
    // `name` must be relative: operator/ drops path_ when its right side is absolute.
    fs::path file = path_ / PathFromUtf8(name);
    fs::create_directories(file.parent_path());
    WriteFile(file, content);
    return file;
}

fs::path TempDir::Mkdir(const std::string& name) const {
    fs::path folder = path_ / PathFromUtf8(name);
    fs::create_directories(folder);
    return folder;
}

#ifdef _WIN32
bool WriteFile(const fs::path& path, std::string_view content) {
    const HANDLE file = CreateFileW(talvxml::win32::ExtendedPath(Utf8(path)).c_str(), GENERIC_WRITE,
                                    0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Comparing with the full size catches content too long for a DWORD: 4294967301 bytes would be
    // cast to 5, and the result is false. The `::` picks the Win32 function over this one.
    const bool ok = ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written,
                                nullptr) != 0 &&
                    written == content.size();
    CloseHandle(file);
    return ok;
}
#else
bool WriteFile(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Flushing brings out write errors while they can still be returned; a stream that failed to
    // open gives false here too.
    return static_cast<bool>(out.flush());
}
#endif

#ifdef _WIN32
std::string ReadFile(const fs::path& path) {
    const HANDLE file = CreateFileW(talvxml::win32::ExtendedPath(Utf8(path)).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char block[1 << 16];
    DWORD got = 0;
    // A successful read of 0 bytes marks the end: a file of 70000 bytes arrives as 65536, 4464 and
    // then 0. A read error also ends the loop, and what came before it is returned.
    while (::ReadFile(file, block, sizeof block, &got, nullptr) != 0 && got > 0) {
        text.append(block, got);
    }
    CloseHandle(file);
    return text;
}
#else
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
#endif

// Owned jointly by the capture and the sink's lambda, so a sink still held elsewhere does not
// point at freed memory.
struct TraceCapture::State {
    std::mutex mutex;
    std::vector<std::string> lines;
};

TraceCapture::TraceCapture() : state_(std::make_shared<State>()) {
    // A local copy lets the lambda capture the pointer by value instead of `this`.
    std::shared_ptr<State> state = state_;
    TraceLog::SetSink([state](std::string_view line) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->lines.emplace_back(line);
    });
}

TraceCapture::~TraceCapture() {
    TraceLog::SetSink(nullptr);
}

// Hands out the vector without taking the mutex, so call it when no other thread is tracing, and
// copy the lines if they must outlive the capture.
const std::vector<std::string>& TraceCapture::lines() const {
    return state_->lines;
}

Conversion Convert(TALVXMLBuilder& builder, const fs::path& input, const fs::path& output) {
    Conversion result;
    TraceCapture trace;
    OXEUnicodeString in(Utf8(input));
    OXEUnicodeString out(Utf8(output));
    int unused1 = 0, unused2 = 0;
    result.status = builder.convertIntoTALVXML(in, out, unused1, unused2);
    // Read whatever the status is, so a test can also check what a failed run leaves behind.
    result.document = ReadFile(output / "TALVXML.xml");
    result.trace = trace.lines();
    return result;
}

Conversion Convert(const fs::path& input, const fs::path& output) {
    TALVXMLBuilder builder;
    return Convert(builder, input, output);
}

// `sink` has to stay declared before `handle`: members are built in that order and destroyed in
// reverse, so the sink exists for the writer's whole life.
MemoryWriter::MemoryWriter() : handle(std::make_unique<XMLStreamWriter>(sink)) {}

std::string MemoryWriter::Finish() {
    PLMBasicFileUtilities::endDocument(handle);
    return sink.text;
}

XmlDocument::XmlDocument(const std::string& text) {
    // Clears the error of any earlier parse, so that the one read below belongs to this text.
    xmlResetLastError();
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
// Owns both libxml2 objects and frees the result before its context. A copy would free them twice,
// which is why Evaluate fills one by reference.
struct XPathResult {
    xmlXPathContextPtr context = nullptr;
    xmlXPathObjectPtr object = nullptr;
    ~XPathResult() {
        if (object != nullptr) xmlXPathFreeObject(object);
        if (context != nullptr) xmlXPathFreeContext(context);
    }
};

// Leaves `object` null when there is no document or the expression cannot be evaluated; callers
// must test it.
void Evaluate(void* doc, const std::string& xpath, XPathResult& result) {
    if (doc == nullptr) return;
    result.context = xmlXPathNewContext(static_cast<xmlDocPtr>(doc));
    // XPath 1.0 has no default namespace: an unprefixed name matches only elements in no
    // namespace, so queries need the "t" prefix.
    xmlXPathRegisterNs(result.context, reinterpret_cast<const xmlChar*>("t"),
                       reinterpret_cast<const xmlChar*>(talvxml::settings::kNamespace));
    result.object =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), result.context);
}

// Takes ownership of `text` and frees it with libxml2's own function; null becomes "".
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
    // An expression that yields a number or string, such as "count(//t:Product)", has no node set
    // and gives an empty list here; use Eval for those.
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
    // A node set converts to the string of its first node, and an empty one to "", the same result
    // as for an expression that fails.
    return ToString(xmlXPathCastToString(result.object));
}

std::string ProblemLines(const std::vector<VerifyProblem>& problems) {
    std::string lines;
    for (const VerifyProblem& problem : problems) lines += problem.ToString() + "\n";
    return lines;
}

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

WrittenElements WriteInside(
    const char* outer, int counter,
    const std::function<void(TALVXMLBuilder&, OXEIXMLPPWriter_var&)>& write) {
    TALVXMLBuilder builder;
    TALVXMLBuilderTestAccess::idCounter(builder) = counter;
    TraceCapture trace;
    MemoryWriter memory;
    memory.handle->StartElement(outer, "", "");
    write(builder, memory.handle);
    // Depth 1 means that just `outer` is open. EXPECT_EQ records a mismatch and carries on, so the
    // caller still gets the text to look at.
    EXPECT_EQ(memory.writer().Depth(), 1u) << "the writers close what they open";
    memory.handle->EndElement();
    // Braced initializers run left to right, so the document is finished before the trace lines
    // and the counter are taken.
    return {memory.Finish(), trace.lines(), TALVXMLBuilderTestAccess::idCounter(builder)};
}

} // namespace talvxml::test
