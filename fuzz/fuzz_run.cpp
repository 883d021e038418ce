// Fuzzes the whole run: the input describes a folder (entries of any name, kind and content),
// which is converted. The run must succeed with a well-formed document that has one Product per
// structure file, and leave no temporary file.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "BuildSettings.h"
#include "FormatNames.h"
#include "FuzzAccess.h"
#include "OXEUnicodeString.h"
#include "TALVXMLBuilder.h"

namespace {

namespace fs = std::filesystem;
using talvxml::fuzz::Input;
using talvxml::fuzz::Require;

// An entry name from any bytes: no "/" or NUL, not "." or "..", not empty.
std::string EntryName(std::string bytes) {
    // "a/b" becomes "a_b" and ".." becomes "_..", so that in / name stays directly inside the
    // input folder. Different bytes can end up as one name; the caller skips the repeats.
    for (char& c : bytes) {
        if (c == '/' || c == '\0') c = '_';
    }
    if (bytes.empty() || bytes == "." || bytes == "..") bytes = "_" + bytes;
    return bytes;
}

// Removing a folder that does not exist yet is no error, so the first input needs no special case.
// A failed removal goes unreported, but create_directories throws when it cannot make the folder.
void Clear(const fs::path& folder) {
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder);
}

// The length 3 is fixed, so `suffix` must have three characters, without a dot.
bool EndsWith(const std::string& name, const char* suffix) {
    const OXEUnicodeString text(name.data(), name.size());
    return text.SubString(text.GetLengthInChar() - 3, 3).Compare(OXEUnicodeString(suffix)) != 0;
}

// XPath 1.0 has no default namespace: without the prefix "t" the path would match no element of
// the document. A failed evaluation gives -1, which no count of files can equal, so the caller's
// check fails.
double CountProducts(xmlDoc* doc) {
    xmlXPathContext* context = xmlXPathNewContext(doc);
    xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar*>("t"),
                       reinterpret_cast<const xmlChar*>(talvxml::settings::kNamespace));
    xmlXPathObject* result = xmlXPathEvalExpression(
        reinterpret_cast<const xmlChar*>("count(/t:TALVXML/t:ProductStructure/t:Product)"),
        context);
    const double count = result != nullptr ? xmlXPathCastToNumber(result) : -1;
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path in = talvxml::fuzz::ScratchFolder() / "in";
    static const fs::path out = talvxml::fuzz::ScratchFolder() / "out";
    Clear(in);
    Clear(out);

    // Entries: a kind byte, a name, then what the kind needs.
    Input input(data, size);
    std::set<std::string> files; // the regular files the folder lists, links to them included
    std::string lastFile;
    for (int entries = 0; !input.Empty() && entries < 32; ++entries) {
        const std::uint8_t kind = input.Byte() % 8;
        const std::string name = EntryName(input.Bytes(64));
        const fs::path path = in / name;
        // symlink_status looks at the entry itself and does not follow a link. For a repeated name
        // the kind and name bytes are already spent, and what follows is read as the next entry.
        if (fs::exists(fs::symlink_status(path))) continue;
        if (kind == 6) {
            fs::create_directory(path);
        } else if (kind == 7 && !lastFile.empty()) {
            // The target is a bare name, resolved in the link's own folder. lastFile is set for
            // regular files only, so links never form chains or loops. Before the first file, kind
            // 7 writes a regular file instead.
            fs::create_symlink(lastFile, path);
            files.insert(name);
        } else if (kind == 5) {
            // Opening a FIFO for reading normally blocks until a writer comes, so a run that tried
            // to read this one would hang. Like a folder, it is not put in `files`.
            mkfifo(path.c_str(), 0600);
        } else {
            const std::string content = input.Bytes(255) + (kind == 4 ? input.Bytes(255) : "");
            std::ofstream(path, std::ios::binary)
                .write(content.data(), static_cast<std::streamsize>(content.size()));
            files.insert(name);
            lastFile = name;
        }
    }
    int structureFiles = 0;
    // A link counts under its own name, not its target's. The sum may be 0, and the run must still
    // write a document, then without a Product.
    for (const std::string& name : files) {
        structureFiles += EndsWith(name, "txt") || EndsWith(name, "csv") ? 0 : 1;
    }

    TALVXMLBuilder builder;
    OXEUnicodeString inFolder(in.c_str());
    OXEUnicodeString outFolder(out.c_str());
    int unused1 = 0, unused2 = 0;
    Require(builder.convertIntoTALVXML(inFolder, outFolder, unused1, unused2) == 0,
            "the run failed");

    std::ifstream file(out / talvxml::format::kDocumentName, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    const std::string document = text.str();
    xmlDoc* doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "run.xml",
                                nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    Require(doc != nullptr, "the document is not well-formed");
    Require(CountProducts(doc) == structureFiles, "not one Product per structure file");
    xmlFreeDoc(doc);

    // The document was read from this folder above, so a count of 1 means that nothing else is
    // left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++entries;
    Require(entries == 1, "the output folder holds more than the document");
    return 0;
}
