// The places of the references that may name nothing, from where the recognizer stopped on.
#include "ReferencePlaces.h"

#include "DocumentRules.h"
#include "Numbering.h"
#include "Problems.h"

namespace talvxml::verify {

// Decides in one reading whether problems known only at the document's end can be given their
// places. OnEnd sorts each FileRef and Owned of a list entry: those from `from_` on are noted with
// line and path while there is room, and of the others only the numbers and a common offset are
// remembered. At the end Cover compares this summary with the deferred checks, and Report, which
// relies on Cover having returned true, writes the problems of the noted places. ReferenceOf is
// the shared rule for which element, entry and identifier shape make a reference.
Reference ReferenceOf(Element element, Element item, IdKind shape) {
    if (element == Element::kFileRef && shape == IdKind::kFile &&
        (item == Element::kProduct || item == Element::kRep3DAggr)) {
        return Reference::kFile;
    }
    if (element == Element::kOwned && shape == IdKind::kProduct && item == Element::kRep3DAggr) {
        return Reference::kProduct;
    }
    return Reference::kNone;
}

bool NamesNothing(const DeferredChecks& checks, Reference reference, std::string_view number) {
    switch (reference) {
    case Reference::kFile: return checks.danglingFiles.Contains(number);
    case Reference::kProduct: return checks.danglingProducts.Contains(number);
    case Reference::kNone: break;
    }
    return false;
}

std::string NamesNothingMessage(Reference reference, std::string_view text) {
    return reference == Reference::kFile ? "FileRef " + Quoted(text) + " is the id of no File"
                                         : "Owned " + Quoted(text) + " is the id of no Product";
}

ReferencePlaces::ReferencePlaces(XmlStream& stream, std::uint64_t from)
    : words_(stream), from_(from) {}

void ReferencePlaces::OnStart(XmlStream& stream, const XmlStartTag& tag) {
    // The root's namespace is the one that later elements are matched against.
    if (stream.Depth() == 1) namespace_ = tag.uri;
    open_.Start(words_, tag.name, tag.uri, namespace_);
    // Only Products directly in the product structure move the position; it then holds for the
    // children that follow, until the next Product starts.
    if (stream.Depth() == 3 && open_.Parent() == Element::kProductStructure &&
        open_.Current() == Element::kProduct) {
        productPosition_ = stream.Position();
    }
}

void ReferencePlaces::OnEnd(XmlStream& stream, std::string_view text, bool /*leaf*/) {
    // Current, Parent and GrandParent must be read before open_.End() closes the element.
    const Element element = open_.Current();
    const Element item = open_.Parent();
    const bool inItem = stream.Depth() == 4 && open_.GrandParent() == Element::kProductStructure &&
                        (item == Element::kProduct || item == Element::kRep3DAggr);
    open_.End();
    // Only a FileRef or an Owned may refer to something (ReferenceOf).
    if (!inItem || (element != Element::kFileRef && element != Element::kOwned)) return;
    const Identifier shape = ParseIdentifier(text);
    const Reference reference = ReferenceOf(element, item, shape.kind);
    // An Owned that refers to no Product by its shape has nothing left to check here. A FileRef
    // goes on even so, because its numbering is checked whatever its shape.
    if (reference == Reference::kNone && element != Element::kFileRef) return;
    // A noted reference returns here and stays out of the summary below, so Cover judges only
    // those whose place was not kept.
    if (stream.Offset() >= from_ && places_.size() < kMost) {
        places_.push_back({stream.ElementLine(), stream.Path(), element, reference,
                           std::string(text), productPosition_});
        return;
    }
    if (reference != Reference::kNone) {
        (reference == Reference::kFile ? unnotedFiles_ : unnotedProducts_).Insert(shape.number);
    }
    if (element != Element::kFileRef) return;
    // Its number less its entry's position: the same for every FileRef a builder numbers.
    std::int64_t number = 0;
    const bool counted = shape.kind == IdKind::kFile && CounterNumber(shape.number, number);
    const std::int64_t offset = number - static_cast<std::int64_t>(productPosition_);
    // With first Product number 5 and 3 entries, the FileRefs at positions 1 and 2 are 8 and 9, so
    // both offsets are 7. Comparing with the one before is enough, as the flag stays set after the
    // first difference. A FileRef without a countable number also sets it.
    if (!counted || (unnotedFileRefs_ && offset != unnotedOffset_)) unnotedOffsetsDiffer_ = true;
    unnotedFileRefs_ = true;
    unnotedOffset_ = offset;
}

bool ReferencePlaces::Cover(const DeferredChecks& checks) const {
    // Any of these calls for a second reading: checks that noted places can't answer, or a set of
    // numbers that is full and so can't show that a number was absent.
    if (checks.recheckIds || checks.formLine > 0 || checks.pairNames || unnotedFiles_.Full() ||
        unnotedProducts_.Full()) {
        return false;
    }
    // The FileRefs not noted are numbered as their entries' (Expected: the first Product's
    // number, the position less one, the count of entries).
    const FileRefNumbering& numbering = checks.fileRefs;
    // For the example of first number 5 and 3 entries this expects 5 - 1 + 3 = 7. One shared
    // offset equal to it proves every FileRef not noted to be its entry's.
    if (numbering.check && unnotedFileRefs_ &&
        (unnotedOffsetsDiffer_ || unnotedOffset_ != numbering.first - 1 + numbering.entries)) {
        return false;
    }
    bool covered = true;
    const NumberSet none;
    // The empty set excludes nothing, so each dangling number is looked up; one found among the
    // references not noted has a place that is unknown.
    checks.danglingFiles.ForEachNotIn(none, [&](const std::string& number) {
        covered = covered && !unnotedFiles_.Contains(number);
    });
    checks.danglingProducts.ForEachNotIn(none, [&](const std::string& number) {
        covered = covered && !unnotedProducts_.Contains(number);
    });
    return covered;
}

void ReferencePlaces::Report(const DeferredChecks& checks, ProblemSink& problems) const {
    // As the second reading says them (DeferredRules).
    for (const Place& place : places_) {
        const bool dangling =
            NamesNothing(checks, place.reference, ParseIdentifier(place.text).number);
        // A dangling FileRef gets only the message below, so a place never yields two problems.
        if (place.element == Element::kFileRef && checks.fileRefs.check && !dangling) {
            const std::string problem = checks.fileRefs.Problem(place.text, place.position);
            if (!problem.empty()) problems.Add(place.line, place.path, problem);
        }
        if (dangling) {
            problems.Add(place.line, place.path, NamesNothingMessage(place.reference, place.text));
        }
    }
}

} // namespace talvxml::verify
