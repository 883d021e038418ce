// The File names as a folder's listing gives them, and what the product structure makes of
// them: in the order of the names' bytes, none a metadata file or a note, none with a "/", the
// assembly's the last name that ends in "uct", and each part's Product named after its file.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "MRVSysSHA_256.h"
#include "PulledReading.h"
#include "Vocabulary.h"
#include "XmlStream.h"

namespace talvxml::verify {

class ProblemSink;

// The entries of a product structure as they pass: which one is the assembly, and each part's
// Product name. Shared by the first pass and the second.
class StructureEntries {
public:
    explicit StructureEntries(XmlStream& stream) : words_(stream) {}
    // Follows the stream; true when an entry has just ended (see Ended*).
    bool OnStart(XmlStream& stream, const XmlStartTag& tag);
    bool OnEnd(XmlStream& stream, std::string_view text);
    // The entry that ended: a part (else the assembly, the first Product without a
    // Rep3DAggr), its Product's Name, and where that Name stands.
    bool EndedPart() const { return part_; }
    const std::string& EndedName() const { return name_; }
    std::int64_t EndedNameLine() const { return nameLine_; }
    const std::string& EndedNamePath() const { return namePath_; }
    // The assembly's position among the entries (1 for the first); 0 before it, or without one.
    std::uint64_t Assembly() const { return assembly_; }
    // Whether the element just started or ended is a File's Name, and which File (1 for the
    // first).
    bool InFileName() const { return fileName_; }
    std::uint64_t File() const { return files_; }

    const Vocabulary& Words() const { return words_; }

private:
    bool EndEntry();

    Vocabulary words_;
    OpenElements open_;
    const xmlChar* namespace_ = nullptr;
    bool inEntry_ = false; // an entry is being read
    std::uint64_t entries_ = 0, assembly_ = 0, files_ = 0;
    bool hasRep_ = false, part_ = false, fileName_ = false;
    std::string name_, pendingName_, namePath_, pendingPath_;
    std::int64_t nameLine_ = 0, pendingLine_ = 0;
};

// The first pass: the names' order and kinds at each File, and a digest of the parts' names on
// either side, compared at the end.
class ListingRules : public XmlEvents {
public:
    ListingRules(XmlStream& stream, ProblemSink& problems);
    ListingRules(const ListingRules&) = delete;
    ListingRules& operator=(const ListingRules&) = delete;

    void OnStart(XmlStream& stream, const XmlStartTag& tag) override;
    void OnEnd(XmlStream& stream, std::string_view text, bool leaf) override;
    // After the document's end: whether some part's name is not its file's, so that the second
    // pass must find which (NamePairing).
    bool NamesDiffer();

private:
    void CheckFileName(XmlStream& stream, std::string_view name);

    ProblemSink& problems_;
    StructureEntries entries_;
    MRVSysSHA_256Stream structure_; // the parts' Product names
    MRVSysSHA_256Stream files_;     // the part names their Files give
    std::uint64_t parts_ = 0, partFiles_ = 0;
    std::string previousName_; // the Name of the File before
    bool hasPrevious_ = false;
};

// The second pass, when the parts' names differ from their files': the Files are read beside
// the product structure from a second reading of the document, each part's Product name
// compared with its File's.
class NamePairing : public XmlEvents {
public:
    NamePairing(XmlStream& stream, ProblemSink& problems, DocumentSource files);
    void OnStart(XmlStream& stream, const XmlStartTag& tag) override;
    void OnEnd(XmlStream& stream, std::string_view text, bool leaf) override;

private:
    // Collects the Files' names of the second reading.
    class FileNames : public XmlEvents {
    public:
        explicit FileNames(XmlStream& stream) : entries_(stream) {}
        void OnStart(XmlStream& stream, const XmlStartTag& tag) override;
        void OnEnd(XmlStream& stream, std::string_view text, bool leaf) override;
        std::deque<std::string> names;

    private:
        StructureEntries entries_;
    };
    void Compare();

    ProblemSink& problems_;
    StructureEntries entries_;
    PulledReading reading_;
    std::unique_ptr<FileNames> names_;
    bool readable_ = false;
};

} // namespace talvxml::verify
