// Checks a TALVXML document before import: form, schema, references and integrity key.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Export.h"

namespace talvxml {

// One thing wrong with a document, and where it is.
struct TALVXML_VERIFY_API VerifyProblem {
    long line = 0;       // 1-based line in the document; 0 when the problem has no one place
    std::string path;    // element path, e.g. "/TALVXML/ProductStructure/Product[2]/FileRef"
    std::string message; // what is wrong, as one sentence without a line end

    // "line 12, /TALVXML/ProductStructure/Product[2]/FileRef: <message>", leaving out what is
    // not known.
    std::string ToString() const;
};

// What checking a document found.
struct VerifyReport {
    std::vector<VerifyProblem> problems; // in the order found; empty when the document is good
    // How the integrity key was checked, e.g. "with the unique identifier 'vq://K7' from the
    // metadata of 'parts/pump'"; empty when it could not be checked.
    std::string keyCheck;

    bool ok() const { return problems.empty(); }
};

// Checks TALVXML documents as an importer relies on them:
// - the document is well-formed XML (parsed without network access and without loading or
//   expanding entities from outside) and has no document type declaration;
// - it is valid against the format's schema, which is built into the library;
// - every id is unique and every FileRef, Owned and rootRefs names an element that exists;
// - the header's entries stand in their order, SourceObjectRef equals rootRefs, rootRefs names
//   the assembly's Product, and each Rep3DAggr belongs to the Product just before it;
// - the external identifiers and times of the structure agree with the header and with each
//   other, and every File is named by a FileRef;
// - the integrity key is the one computed from TimeCreated and the component's unique
//   identifier: read from the metadata of the component folder when one is given, otherwise
//   read back from the assembly's ID ("Vostr_" as "vq://").
//
//     talvxml::DocumentVerifier verifier;
//     verifier.SetInputFolder("parts/pump");          // optional
//     talvxml::VerifyReport report = verifier.VerifyFile("out/TALVXML.xml");
//     for (const auto& p : report.problems) std::cout << p.ToString() << '\n';
//
// A verifier keeps no state between calls apart from its input folder; separate verifiers may
// run on separate threads.
class TALVXML_VERIFY_API DocumentVerifier {
public:
    // The component folder whose metadata files give the unique identifier and creation time;
    // an empty folder name (the default) reads them back from the document.
    void SetInputFolder(std::string folder) { inputFolder_ = std::move(folder); }

    // Checks the document held in `document`.
    VerifyReport Verify(std::string_view document) const;
    // Checks the document in the file at `path`; a file that cannot be read is one problem.
    VerifyReport VerifyFile(const std::string& path) const;

    // Only well-formedness and validity against the schema, for callers that check documents
    // of their own making.
    static std::vector<VerifyProblem> SchemaProblems(std::string_view document);
    // The text of the format's schema, as installed beside the library.
    static std::string_view SchemaText();

private:
    std::string inputFolder_;
};

} // namespace talvxml
