// The format's rules that a schema cannot state, and its identity constraints, checked as the
// document streams past: what each element must agree with is kept, never the document.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HeldText.h"
#include "IdentifierSets.h"
#include "MetadataReader.h"
#include "Numbering.h"
#include "OXEUnicodeString.h"
#include "Vocabulary.h"
#include "XmlStream.h"

namespace talvxml::verify {

class ProblemSink;
class SchemaValidation;

// What the component folder's metadata says, read before the document.
struct FolderMetadata {
    std::string folder; // as the caller named it
    bool read = false;  // false: `failure` says why it could not be read
    std::string failure;
    std::string uniqueId;
    std::string timeCreated;
};

// What only the end of the document shows, left for a second pass that finds the places.
struct DeferredChecks {
    NumberSet danglingFiles;    // numbers of FileRefs that name no File
    NumberSet danglingProducts; // numbers of Owned that name no Product
    // The external identifiers of the Products before the one at position `recheckBefore`
    // (and of their Rep3DAggr), which could not be checked when they passed: the unique
    // identifier was read back later, from the assembly or the first part.
    bool recheckIds = false;
    std::uint64_t recheckBefore = 0;
    std::string external; // the assembly's external identifier
    std::string uniqueId;
    bool multiple = false; // more than one Product: a part's identifier ends in "_" and its number
    // The first place where the document's bytes are not the writer's (WrittenForm), 0 for
    // none; its element path is found on the way.
    std::int64_t formLine = 0;
    std::string formDifference;
    FileRefNumbering fileRefs;
    bool pairNames = false; // some part's Product name is not its File's (NamePairing)

    bool Needed() const {
        return !danglingFiles.Empty() || !danglingProducts.Empty() || recheckIds || formLine > 0 ||
               fileRefs.check || pairNames;
    }
};

// The first pass: every rule, on the elements as they come.
class DocumentRules : public XmlEvents {
public:
    // `folder` is null without a component folder; `schema` (may be null) is told when the root
    // is in another namespace, so that it leaves out what that explains.
    DocumentRules(XmlStream& stream, ProblemSink& problems, const FolderMetadata* folder,
                  SchemaValidation* schema);

    // The first bytes of the document (up to 64, fewer only for a shorter document).
    void CheckDeclaration(std::string_view start);
    void OnStart(XmlStream& stream, const XmlStartTag& tag) override;
    void OnEnd(XmlStream& stream, std::string_view text, bool leaf) override;
    // The checks of the whole document, once it has ended.
    void Finish();

    const DeferredChecks& Deferred() const { return deferred_; }
    // How the integrity key was checked; "" when it was not.
    const std::string& KeyCheck() const { return keyCheck_; }

private:
    // A child element's first occurrence: its text and line, and what of the text the checks
    // at its group's end ask (held as they come: a long text is not held whole).
    struct Child {
        bool seen = false;
        HeldText text;
        std::int64_t line = 0;
        // Of a Name only (the checks ask them of no other child):
        std::string_view notMetadata; // what NotMetadata says of the text
        HeldText extension;           // a File's: the text after its last ".", if any
        bool hasExtension = false;
        void Take(std::string_view text, std::int64_t line, bool name);
    };
    // A Product or a Rep3DAggr, and the children the rules compare.
    struct Item {
        bool present = false;
        std::int64_t line = 0;
        std::uint64_t position = 0;
        std::string id;
        std::array<Child, kElementCount> children;
        HeldText external; // the UniqueID's External
        void Clear();
        const Child& Of(Element e) const { return children[static_cast<std::size_t>(e)]; }
        Child& Of(Element e) { return children[static_cast<std::size_t>(e)]; }
    };
    // A header entry's first occurrence.
    struct Info {
        bool seen = false;
        HeldText value;
        std::int64_t line = 0;
        std::uint64_t position = 0;
    };

    void Problem(std::int64_t line, std::string_view path, std::string_view message);
    // Stops the reading when `ids` (or the counts of references named again) would take more
    // memory than the checker keeps for them.
    void Budget(const NumberSet& ids);
    static constexpr std::size_t kMostCounted = 16384;
    void ProblemHere(std::string_view message);
    // A problem when `text`, from the metadata, holds what no metadata value can (`holds`, as
    // NotMetadata says it).
    void CheckMetadataText(std::string_view what, const HeldText& text, std::string_view holds,
                           std::int64_t line, const std::string& path);
    void CheckMetadataText(std::string_view what, std::string_view text, std::int64_t line,
                           const std::string& path);
    // The same for the external identifier read back from (the unique identifier as a
    // conversion writes it), and a "vq://" that a conversion would have replaced.
    void CheckExternalText(std::string_view external, std::int64_t line, const std::string& path);
    // The current Product's ID text, whole (the assembly's is read back at its group's end).
    const std::string& ProductIdText() const {
        return productCount_ == 1 ? firstIdText_ : productIdText_;
    }
    std::string InfoPath(std::uint64_t position) const;
    std::string ItemPath(Element element, std::uint64_t position,
                         Element child = Element::kOther) const;
    const Info& InfoOf(std::string_view name) const;

    void CheckRoot(const XmlStartTag& tag);
    void StartInfo(const XmlStartTag& tag);
    void EndHeader();
    void StartStructure(const XmlStartTag& tag);
    void StartProduct(const XmlStartTag& tag);
    void StartRep3D(const XmlStartTag& tag);
    // A Product or Rep3DAggr starts: its place and id (unique among those of its kind).
    void StartItem(Item& item, Element kind, const XmlStartTag& tag, IdKind idKind, NumberSet& ids);
    void EndItemChild(Item& item, Element itemKind, Element child, std::string_view text);
    void EndItem(const Item& item, Element kind);
    void FinishGroup(bool productFollows);
    void CheckExternalIds(bool assembly, bool multiple);
    void NoteUncheckedPart(bool multiple);
    void ReadBackFromFirstProduct();
    void EndStructure();
    void StartFile(const XmlStartTag& tag);
    void EndFile();
    void CheckKey();

    XmlStream& stream_;
    ProblemSink& problems_;
    const FolderMetadata* folder_;
    SchemaValidation* schema_;
    Vocabulary words_;
    OpenElements open_;
    const xmlChar* namespace_ = nullptr; // the document's: the root's
    bool active_ = false;                // the root is TALVXML

    // The header.
    bool headerSeen_ = false;
    std::int64_t headerLine_ = 0;
    std::uint64_t headerPosition_ = 1;
    std::array<Info, 4> info_;
    std::vector<std::string> infoNames_; // in document order, the first few
    std::size_t infoCount_ = 0;

    // The product structure.
    bool structureSeen_ = false;
    bool structureEnded_ = false;
    std::int64_t structureLine_ = 0;
    std::uint64_t structurePosition_ = 1;
    bool hasRootRefs_ = false;
    std::string rootRefs_;
    Item product_;                     // the Product of the list entry being read
    Item rep_;                         // its Rep3DAggr, when it has one
    Element inItem_ = Element::kOther; // the Product or Rep3DAggr whose children are coming
    std::uint64_t productCount_ = 0;
    HeldText firstDescription_, firstTimeModified_;
    bool firstHasDescription_ = false, firstHasTimeModified_ = false;
    std::string firstProductId_, firstIdText_, productIdText_;
    std::int64_t firstIdLine_ = 0;
    bool firstHasIdText_ = false;
    bool assemblySeen_ = false;
    std::string assemblyId_;

    // Identity: ids, references.
    NumberSet productIds_, rep3dIds_, fileIds_;
    NumberSet referenced_, referencedAgain_; // FileRef numbers seen once, and more than once
    std::unordered_map<std::string, std::uint64_t> referenceCounts_; // for those seen again
    NumberSet ownedElsewhere_; // Owned numbers other than the Product just before

    // The external identifiers: known from the folder at once, or read back from the
    // assembly (or at the end from the first part). Parts that pass before it are only checked
    // against each other: the prefix of the first, and whether any differed.
    bool uniqueKnown_ = false;
    bool keyUncheckable_ = false;
    std::string uniqueId_, external_, keySource_;
    bool partsUnchecked_ = false;
    bool prefixSet_ = false;
    HeldText prefix_;
    bool recheck_ = false;

    // The File being read.
    std::uint64_t filePosition_ = 0;
    std::array<Child, kElementCount> fileChildren_;

    DeferredChecks deferred_;
    std::string keyCheck_;
};

// The second pass, run only when the first left checks behind: reports each dangling
// reference and each external identifier that could not be checked at its own place.
class DeferredRules : public XmlEvents {
public:
    DeferredRules(XmlStream& stream, ProblemSink& problems, const DeferredChecks& checks);
    void OnStart(XmlStream& stream, const XmlStartTag& tag) override;
    void OnEnd(XmlStream& stream, std::string_view text, bool leaf) override;
    // After the document's end: what has not found its place yet.
    void Finish();

private:
    // Reports the written form's difference once the stream has passed its line: in the
    // element that starts on it, or else in the one open around it.
    void PlaceFormDifference(XmlStream& stream, bool start);

    ProblemSink& problems_;
    const DeferredChecks& checks_;
    Vocabulary words_;
    OpenElements open_;
    const xmlChar* namespace_ = nullptr;
    std::string productNumber_; // of the Product of the list entry being read
    bool productNumbered_ = false;
    std::uint64_t productPosition_ = 0;
    bool recheck_ = false;
    bool formPlaced_ = false;
};

// Whether `text` is a time as a conversion writes one: "2024-06-10T06:13:20.0Z", of a day that
// exists, within the seconds a metadata timestamp holds.
bool IsTime(std::string_view text);
// Whether `key` is the integrity key of `timeCreated` and `uniqueId`. A digest that fails sets
// `failed` and fits (no other reading can be checked either).
bool KeyFits(std::string_view key, const OXEUnicodeString& timeCreated, const std::string& uniqueId,
             bool& failed);
// How a key that fits was checked, for the OK line: with the folder's unique identifier
// `found`, or with the reading `found` of the `source` ("assembly's", "first part's") ID, whose
// plain reading is `plain` and which holds `prefixes` "Vostr_".
std::string KeyCheckText(const FolderMetadata* folder, const std::string& found,
                         const std::string& plain, std::string_view source, std::size_t prefixes);
// The most bytes of a text from the metadata: a line holds at most 1 MiB, read as
// Windows-1252 each byte is at most three in UTF-8, and an external identifier's "Vostr_" one
// more than its "vq://".
inline constexpr std::size_t kLongestMetadataText = 4 * kMaxMetadataLine;
// What a text from the metadata (a value of a line) holds that no such value can; "" when
// nothing.
std::string_view NotMetadata(std::string_view text);
// Whether `text` is 64 lower-case hexadecimal digits.
bool IsHexKey(std::string_view text);

} // namespace talvxml::verify
