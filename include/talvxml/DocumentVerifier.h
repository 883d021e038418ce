// Checks TALVXML documents before import: form, schema, references, integrity key, and with the
// component folder that the document is the one its conversion gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Export.h"

namespace talvxml {

// One thing wrong with a document, and where it is.
struct TALVXML_VERIFY_API VerifyProblem {
    std::int64_t line = 0; // 1-based line in the document; 0 when the problem has no one place
    std::string path;      // element path, e.g. "/TALVXML/ProductStructure/Product[2]/FileRef"
    std::string message;   // what is wrong: one line, control characters escaped

    // "line 12, /TALVXML/ProductStructure/Product[2]/FileRef: <message>", leaving out what is
    // not known.
    std::string ToString() const;
    // One JSON object on one line, for scripts:
    // {"file":"out/TALVXML.xml","line":12,"path":"/TALVXML/…","message":"…"}
    // ("line" is null and "path" "" when not known).
    std::string ToJson(std::string_view file) const;
};

// What checking a document found.
struct VerifyReport {
    // In the order of the document, problems of the whole document last; at most the
    // verifier's problem limit of them. Empty when the document is good.
    std::vector<VerifyProblem> problems;
    // Problems found beyond the limit and not listed.
    std::size_t omitted = 0;
    // The count of those stopped at 100,000: the document was not read further (a few
    // megabytes of bad elements would otherwise take seconds), so that more may follow.
    bool omittedAtLeast = false;
    // How the integrity key was checked, e.g. "with the unique identifier 'vq://K7' from the
    // metadata of 'parts/pump'"; empty when it could not be checked.
    std::string keyCheck;

    bool ok() const { return problems.empty() && omitted == 0; }
};

// `text` as one line for a terminal or a log, as every problem message already is and by the rule
// the command line prints outside text by: each byte of a line end, another control character
// (C0, DEL, C1), a mark of text direction, a line or paragraph separator, a zero-width character
// and each byte that is not UTF-8 written as "\xNN" ("\x0A", "\xC2\x9B", "\x9B").
TALVXML_VERIFY_API std::string PrintableText(std::string_view text);

// One document of a catalog (see VerifyCatalog).
struct CatalogDocument {
    std::string name;        // the component's folder name under the catalog's root
    std::string document;    // <root>/<name>/TALVXML.xml
    std::string inputFolder; // <input root>/<name>, or "" without an input root
    VerifyReport report;
};

// Checks TALVXML documents as an importer relies on them, in one pass over the document and
// with memory that does not grow with its size:
// - the document is well-formed, namespace-well-formed XML that begins with the format's XML
//   declaration, has no document type declaration (it is never processed: no entity is read or
//   expanded) and is not larger than the size limit;
// - it is valid against the format's schema, which is built into the library;
// - every id is unique and every FileRef, Owned and rootRefs names an element that exists;
// - the root carries this build's namespace and schema location; the header's entries stand in
//   their order, SourceObjectRef equals rootRefs, rootRefs names the assembly's Product, and
//   each Rep3DAggr belongs to the Product just before it;
// - the external identifiers and times of the structure agree with the header and with each
//   other, and every File is named by one FileRef;
// - the integrity key is the one computed from TimeCreated and the component's unique
//   identifier: read from the metadata of the component folder when one is given, otherwise
//   read back from the assembly's ID ("Vostr_" as "vq://"; a unique identifier that holds
//   "Vostr_" itself makes several readings, and the key must fit one of them);
// - with a component folder, the document is the one that converting the folder gives (the same
//   files, names, formats, order and metadata), but for the numbering of a builder's later run.
//
//     talvxml::DocumentVerifier verifier;
//     verifier.SetInputFolder("parts/pump");          // optional
//     talvxml::VerifyReport report = verifier.VerifyFile("out/TALVXML.xml");
//     for (const auto& p : report.problems) std::cout << p.ToString() << '\n';
//
// A verifier keeps no state between calls apart from its settings; separate verifiers may run
// on separate threads, and one verifier's const members may be called from several at once.
// Verify and VerifyFile never throw: what would (no memory left) is the document's one problem.
class TALVXML_VERIFY_API DocumentVerifier {
public:
    // The largest document checked by default: 16 GiB, some 13 million structure files.
    static constexpr std::uint64_t kDefaultSizeLimit = std::uint64_t{16} << 30;
    // The problems listed by default for one document; the others are counted.
    static constexpr std::size_t kDefaultProblemLimit = 1000;

    // The component folder whose conversion the document must be, and whose metadata files give
    // the unique identifier and creation time. Without one (the default, or after
    // ClearInputFolder) they are read back from the document. An empty name names no folder (a
    // variable that was never set): every document checked is then one problem that says so,
    // and is not read, rather than checked as if no folder had been given.
    void SetInputFolder(std::string folder) {
        inputFolder_ = std::move(folder);
        inputFolderSet_ = true;
    }
    void ClearInputFolder() {
        inputFolder_.clear();
        inputFolderSet_ = false;
    }
    // A larger document is one problem and is not read.
    void SetSizeLimit(std::uint64_t bytes) { sizeLimit_ = bytes; }
    // How many problems of one document are listed (at least 1).
    void SetProblemLimit(std::size_t count) { problemLimit_ = count > 0 ? count : 1; }
    // A document is first read as the exact form a conversion writes, without an XML parser;
    // only one that is not goes through the XML parser and the schema, which say what is wrong
    // and where. Thorough (`true`) checks every document the second way, every rule one by one:
    // slower, the same verdict.
    void SetThorough(bool thorough) { thorough_ = thorough; }

    // Checks the document held in `document`.
    VerifyReport Verify(std::string_view document) const;
    // Checks the document in the file at `path`, reading it piece by piece; a file that cannot
    // be read, is no regular file or is larger than the size limit is one problem.
    VerifyReport VerifyFile(const std::string& path) const;

    // Checks every <root>/<name>/TALVXML.xml of a catalog, for each sub-folder <name> of `root`
    // in name order, with <inputRoot>/<name> as its component folder when `inputRoot` is not
    // empty (the folders are `inputRoot`'s, whatever SetInputFolder said, which is for Verify and
    // VerifyFile); `jobs` documents at a time, but never more than the processors this process may
    // run on (its affinity), as more would only wait for one and hold their memory meanwhile.
    // A sub-folder without a document is one problem.
    // `done` is called for each document in name order, on the calling thread. Returns how many
    // documents have problems; a root that cannot be listed is reported through `done` as one
    // document named "" with that problem.
    std::size_t VerifyCatalog(const std::string& root, const std::string& inputRoot, unsigned jobs,
                              const std::function<void(const CatalogDocument&)>& done) const;

    // Only well-formedness and validity against the whole schema (identity constraints
    // included, as a general XML Schema processor checks it), for callers that check small
    // documents of their own making; the document is held in memory.
    static std::vector<VerifyProblem> SchemaProblems(std::string_view document);
    // The text of the format's schema, as installed beside the library.
    static std::string_view SchemaText();

private:
    std::string inputFolder_;
    bool inputFolderSet_ = false;
    std::uint64_t sizeLimit_ = kDefaultSizeLimit;
    std::size_t problemLimit_ = kDefaultProblemLimit;
    bool thorough_ = false;
};

} // namespace talvxml
