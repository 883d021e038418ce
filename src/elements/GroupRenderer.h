// An element group (what one call of an element writer writes) written from a pattern learned
// once per run from that element writer itself.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "OXEIXMLPPWriter.h"

class XMLStreamWriter;

namespace talvxml {

// Every group that an element writer writes in one run has the same bytes but for its number
// (the builder's counter, and the numbers made from it) and a few names: a part's Product and
// Rep3DAggr differ from the next part's only in the counter and the part's name. A
// GroupRenderer learns those bytes from the element writer's own calls (the element writer
// stays the one definition of the group), with a slot for each number and each name, and then
// writes a group by copying the bytes and filling the slots straight into the library's stream
// writer: the same bytes as the calls, for a small part of their work.
//
// What it learns is checked before it is used: Learn writes groups both ways, for other
// numbers and other names, and gives up when a single byte differs. A name takes the pattern
// only when it needs no escaping and is not empty (an empty text makes "<Name/>", another
// shape); any other group goes through the element writer's calls as before.
//
//     GroupRenderer parts;
//     const std::string marker = GroupRenderer::Marker(0);
//     const std::string_view markers[] = {marker}, check[] = {"shaft_1"};
//     parts.Learn(writePart, 2, markers, check);
//     const std::string_view fields[] = {partName.View()};
//     if (parts.CanRender(*xml, counter, fields)) parts.Render(*xml, counter, fields);
class GroupRenderer {
public:
    // The names of one group: the UTF-8 bytes of their texts (OXEUnicodeString::View), as the
    // writer writes them. Nothing is copied.
    using Fields = std::span<const std::string_view>;
    // Writes, with the element writer's own calls through `writer`, the group of `number`
    // whose names are `fields`, and changes nothing a run keeps (the builder's counter is the
    // caller's to restore): Learn calls it some twenty times, its trace lines muted.
    using WriteGroup = std::function<void(OXEIXMLPPWriter_var& writer, int number, Fields fields)>;

    // A text that marks a name's place in a group: Marker(i) for field i, or a part of it (a
    // name and the extension taken from it). No escaping touches it, and no group holds it
    // otherwise.
    static std::string Marker(int i);

    // Learns the pattern of the groups that `write` writes as children of an element at
    // nesting depth `depth`, from groups with the names `markers` (markers of the fields, each
    // found in the bytes where its field goes) and checks it on groups with the names `check`
    // (ordinary names of the same form). False when the groups do not follow one pattern; then
    // CanRender is false for every group.
    bool Learn(const WriteGroup& write, std::size_t depth, Fields markers, Fields check);

    // True when the group of `number` and `fields` may be rendered into `writer`: a pattern was
    // learned, `writer` stands where it was learned, every name is plain and not empty, and the
    // numbers of the group fit in an int.
    bool CanRender(const XMLStreamWriter& writer, int number, Fields fields) const;

    // Writes the group of `number` and `fields` into `writer`; CanRender must hold. Fastest
    // when each group's number is one more than the last one's, as in a run.
    void Render(XMLStreamWriter& writer, int number, Fields fields);

    // The bytes that Render writes for the group (a learned pattern only).
    std::string Rendered(int number, Fields fields);

private:
    // The group is a row of pieces, each some fixed bytes and then a slot (or none, last).
    struct Piece {
        enum class Slot : std::uint8_t { kNone, kNumber, kField };
        std::uint32_t fixedStart; // the fixed bytes, in fixed_
        std::uint32_t fixedSize;
        Slot slot;
        std::uint8_t index; // kNumber: the offset's in offsets_; kField: the field's
    };
    // The decimal texts of a group's numbers: number + each offset.
    struct Numbers {
        char digits[4][24];
        std::size_t sizes[4];
    };
    static constexpr long long kNoNumbers = LLONG_MIN;
    static constexpr std::size_t kMaxNumbers = 4;
    static constexpr std::size_t kMaxFields = 4;
    static constexpr std::size_t kBlock = 16;      // digits are copied in blocks of this size
    static constexpr std::size_t kShortFixed = 64; // and fixed bytes up to this many in one

    // The texts of the group of `number`: those of the last group, their last digits carried
    // when `number` is one more (a few instructions, not a division for every two digits).
    const Numbers& Format(int number);
    std::size_t Size(const Numbers& numbers, Fields fields) const;
    char* Write(char* to, const Numbers& numbers, Fields fields) const;
    bool Build(const std::string& a, const std::string& b, int numberA, int numberB,
               Fields markers);

    std::string fixed_;         // the bytes between the slots, back to back, then kShortFixed zeros
    std::size_t fixedSize_ = 0; // without the zeros
    std::vector<Piece> pieces_; // the group, in order
    std::vector<long long> offsets_;      // a number slot writes number + offsets_[index]
    std::vector<std::size_t> fieldUses_;  // how many slots each field has
    std::vector<std::size_t> numberUses_; // how many slots each offset has
    std::size_t depth_ = 0;
    bool learned_ = false;
    Numbers numbers_{};                // the texts of the last group written
    long long numbersOf_ = kNoNumbers; // and its number
};

} // namespace talvxml
