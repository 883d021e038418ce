// The counter's numbers: checked as the elements come, but for the FileRefs, whose offset (the
// count of entries) is known only at the end of the product structure.
#include "Numbering.h"

#include <climits>

#include "FormatNames.h"
#include "IdentifierSets.h"
#include "Problems.h"

namespace talvxml::verify {

namespace {

// A builder's counter is an int that never passes its largest value.
constexpr std::int64_t kLargest = INT_MAX;

std::string ProductId(std::int64_t number) {
    return std::string(format::kIdPrefix) + std::to_string(number);
}

} // namespace

// The number of an identifier, when it is one a counter reaches (0 to kLargest).
bool CounterNumber(std::string_view digits, std::int64_t& value) {
    // Ten digits are enough for kLargest and cannot overflow the 64-bit sum, so a longer text is
    // refused before it is added up. The characters are taken as digits without a check, so the
    // caller has to split the identifier with ParseIdentifier first.
    if (digits.empty() || digits.front() == '-' || digits.size() > 10) return false;
    value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value <= kLargest;
}

// With first 5 and 3 entries the Products are 5, 6 and 7, so the File at position 1 is 5 + 1 - 1 +
// 3 = 8 and the one at position 3 is 10.
std::string FileRefNumbering::Expected(std::uint64_t position) const {
    return std::string(format::kFileIdPrefix) +
           std::to_string(first + static_cast<std::int64_t>(position) - 1 + entries);
}

std::string FileRefNumbering::Problem(std::string_view text, std::uint64_t position) const {
    const std::string expected = Expected(position);
    if (text == expected) return {};
    return "FileRef " + Quoted(text) + " is not " + Quoted(expected) +
           ", the File of this entry: its Product's number and the " + std::to_string(entries) +
           " entries";
}

NumberingRules::NumberingRules(XmlStream& stream, ProblemSink& problems)
    : problems_(problems), words_(stream) {}

void NumberingRules::OnStart(XmlStream& stream, const XmlStartTag& tag) {
    if (stream.Depth() == 1) namespace_ = tag.uri;
    open_.Start(words_, tag.name, tag.uri, namespace_);
    const Element element = open_.Current();
    const bool product = stream.Depth() == 3 && element == Element::kProduct &&
                         open_.Parent() == Element::kProductStructure &&
                         open_.GrandParent() == Element::kRoot;
    const bool file =
        stream.Depth() == 2 && element == Element::kFile && open_.Parent() == Element::kRoot;
    if (!product && !file) return;
    const XmlAttribute* attribute = tag.Attribute(words_.id);
    const std::string_view id = attribute != nullptr ? attribute->value : "";
    const Identifier shape = ParseIdentifier(id);
    const auto here = [&](const std::string& message) {
        problems_.Add(stream.ElementLine(), stream.Path(), message);
    };
    if (product) {
        ++entries_;
        if (shape.kind != IdKind::kProduct) return; // the schema reports the id
        if (entries_ == 1) {
            numbered_ = CounterNumber(shape.number, first_);
            if (!numbered_) {
                here("id " + Quoted(id) +
                     " is no number a builder's counter gives: it counts from 0 to " +
                     std::to_string(kLargest));
            }
            return;
        }
        const std::string expected = ProductId(first_ + entries_ - 1);
        if (numbered_ && id != expected) {
            here("id " + Quoted(id) + " is not " + Quoted(expected) +
                 ": a conversion numbers its Products one after the other, from the first one's " +
                 Quoted(ProductId(first_)));
        }
        return;
    }
    ++files_;
    if (!numbered_ || !structureEnded_ || shape.kind != IdKind::kFile) return;
    // The File of the entry at position j is numbered first + entries + j - 1. An entry without
    // an extension gets no File but uses up its number, so a File's number is the next one or
    // leaves out those of such entries, and none is past the last entry's.
    const std::int64_t lowest = files_ == 1 ? first_ + entries_ : lastFile_ + 1;
    const std::int64_t last = first_ + 2 * entries_ - 1;
    const auto fileId = [](std::int64_t number) {
        return std::string(format::kFileIdPrefix) + std::to_string(number);
    };
    std::int64_t number = 0;
    const bool counted = CounterNumber(shape.number, number);
    if (!counted) {
        // (Past the counter's largest value, the File the count expects is none either.)
        here("id " + Quoted(id) + " is no number a builder's counter gives: it counts from 0 to " +
             std::to_string(kLargest));
    } else if (number < lowest) {
        here("id " + Quoted(id) + " is not " + Quoted(fileId(lowest)) +
             ": a conversion numbers its Files one after the other, on from its " +
             std::to_string(entries_) + " Products");
    } else if (number > last) {
        here("id " + Quoted(id) + " is past " + Quoted(fileId(last)) +
             ", the File of the last of its " + std::to_string(entries_) +
             " entries: a conversion numbers its Files one after the "
             "other, on from its Products");
    }
    // A File out of place counts as the next one, so that the Files after it are not reported
    // for it too.
    lastFile_ = counted && number >= lowest && number <= last ? number : lowest;
}

void NumberingRules::OnEnd(XmlStream& stream, std::string_view text, bool /*leaf*/) {
    const Element element = open_.Current();
    const Element item = open_.Parent();
    // entries_ is the number of Products started so far, so a FileRef is held against the latest
    // one, also when it stands in a Rep3DAggr.
    if (element == Element::kFileRef && stream.Depth() == 4 &&
        (item == Element::kProduct || item == Element::kRep3DAggr) &&
        open_.GrandParent() == Element::kProductStructure && numbered_) {
        const Identifier shape = ParseIdentifier(text);
        std::int64_t number = 0;
        if (shape.kind == IdKind::kFile && CounterNumber(shape.number, number)) {
            // With first 5, a FileRef to 9 in the second Product gives 9 - (5 + 2 - 1) = 3. The
            // right offset is the final count of entries, not known yet, so the first offset is
            // kept and the later ones must agree with it.
            const std::int64_t offset = number - (first_ + entries_ - 1);
            if (!offsetKnown_) {
                offsetKnown_ = true;
                offset_ = offset;
            } else if (offset != offset_) {
                fileRefs_.check = true;
            }
        } else if (shape.kind == IdKind::kFile) {
            fileRefs_.check = true;
        }
    }
    if (element == Element::kProductStructure && stream.Depth() == 2 && !structureEnded_) {
        structureEnded_ = true;
        // Each entry takes two numbers, its Product's and its File's: from 5 with 3 entries the
        // last id is 10 and the counter then stands at 11, which is the value compared.
        if (numbered_ && first_ + 2 * entries_ > kLargest) {
            problems_.Add(stream.ElementLine(), stream.Path(),
                          "the numbers of its " + std::to_string(entries_) + " entries from " +
                              Quoted(ProductId(first_)) + " on pass " + std::to_string(kLargest) +
                              ", the largest a builder's counter reaches");
        }
        // FileRefs that agree with one another can still all be wrong, such as an offset of 2
        // throughout with 3 entries. Which one is wrong is not known here, so no problem is added;
        // the first number and the count are left for Expected.
        if (numbered_ && (fileRefs_.check || (offsetKnown_ && offset_ != entries_))) {
            fileRefs_ = {true, first_, entries_};
        }
    }
    open_.End();
}

} // namespace talvxml::verify
