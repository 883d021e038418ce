// The references whose problems are known only at the document's end (a FileRef to no File, an
// Owned to no Product, a FileRef not numbered as its entry's): their places noted in the first
// reading from the byte where the recognizer of the written form stopped on, so that a
// document whose only such problems stand there needs no second reading to say where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "IdentifierSets.h"
#include "Vocabulary.h"
#include "XmlStream.h"

namespace talvxml::verify {

class ProblemSink;
struct DeferredChecks;

// What the text of a list entry's child `element` refers to, when it may name nothing: a
// FileRef (of a Product or a Rep3DAggr) a File, an Owned (of a Rep3DAggr) a Product.
enum class Reference : std::uint8_t { kNone, kFile, kProduct };
Reference ReferenceOf(Element element, Element item, IdKind shape);
// Whether the reference of `text` is one that `checks` found to name nothing, and the problem
// that says so.
bool NamesNothing(const DeferredChecks& checks, Reference reference, std::string_view number);
std::string NamesNothingMessage(Reference reference, std::string_view text);

class ReferencePlaces : public XmlEvents {
public:
    // Notes the references that end at or after byte `from` of the document (at most kMost).
    ReferencePlaces(XmlStream& stream, std::uint64_t from);
    void OnStart(XmlStream& stream, const XmlStartTag& tag) override;
    void OnEnd(XmlStream& stream, std::string_view text, bool leaf) override;

    // Whether the references that name nothing or are not numbered as their entry's are all
    // among those noted, and nothing else is left for a second reading; then Report adds their
    // problems, in document order.
    bool Cover(const DeferredChecks& checks) const;
    void Report(const DeferredChecks& checks, ProblemSink& problems) const;

    static constexpr std::size_t kMost = 512;

private:
    struct Place {
        std::int64_t line = 0;
        std::string path;
        Element element = Element::kOther;
        Reference reference = Reference::kNone;
        std::string text;
        std::uint64_t position = 0; // of the entry's Product
    };
    Vocabulary words_;
    OpenElements open_;
    const xmlChar* namespace_ = nullptr;
    std::uint64_t from_;
    std::uint64_t productPosition_ = 0;
    std::vector<Place> places_;
    // The references not noted (before `from_`, or past kMost): their numbers, and for the
    // FileRefs whether each is its entry's Product's position plus one and the same number
    // (as a builder numbers them: the count of entries and where its counter stood).
    NumberSet unnotedFiles_, unnotedProducts_;
    bool unnotedFileRefs_ = false;
    bool unnotedOffsetsDiffer_ = false;
    std::int64_t unnotedOffset_ = 0;
};

} // namespace talvxml::verify
