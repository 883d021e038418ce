// Learning an element group's bytes from its element writer, and writing groups from them.
#include "GroupRenderer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "CopyBytes.h"
#include "TraceMute.h"
#include "XMLPlainBytes.h"
#include "XMLStreamWriter.h"

namespace talvxml {

namespace {

// The numbers groups are learned with: the same count of digits, every digit different, room
// for the offsets of a run's numbers (a file count) without overflow.
constexpr int kNumberA = 1111111111;
constexpr int kNumberB = 1222222222;
// Numbers the pattern is checked with: other counts of digits.
constexpr int kCheckNumbers[] = {0, 1, 9, 10, 99, 100, 12345, 987654};

// Siblings around the group in the document the element writer writes into, to find its bytes.
constexpr std::string_view kBefore = "talvxmlGroupBefore";
constexpr std::string_view kAfter = "talvxmlGroupAfter";

// The bytes that `write` writes for the group of `number` and `fields`, as the later children of
// an element at `depth`; none when the calls do not leave the writer where they found it.
std::optional<std::string> WrittenByCalls(const GroupRenderer::WriteGroup& write, std::size_t depth,
                                          int number, GroupRenderer::Fields fields) {
    StringXMLSink sink;
    auto owned = std::make_unique<XMLStreamWriter>(sink);
    XMLStreamWriter& xml = *owned;
    OXEIXMLPPWriter_var handle(std::move(owned));
    for (std::size_t i = 0; i < depth; ++i) xml.StartElement(std::string_view("g"));
    // A child before the group, so that the group stands as every later one does.
    xml.StartElement(kBefore);
    xml.EndElement();
    write(handle, number, fields);
    if (xml.Depth() != depth) return std::nullopt;
    xml.StartElement(kAfter);
    xml.EndElement();
    for (std::size_t i = 0; i < depth; ++i) xml.EndElement();
    if (xml.Finish() != 0) return std::nullopt;
    const std::string& text = sink.text;
    const std::string before = "<" + std::string(kBefore) + "/>";
    const std::string after = "\n" + std::string(2 * depth, ' ') + "<" + std::string(kAfter) + "/>";
    const std::size_t from = text.find(before);
    const std::size_t to = text.rfind(after);
    if (from == std::string::npos || to == std::string::npos || to < from + before.size()) {
        return std::nullopt;
    }
    return text.substr(from + before.size(), to - from - before.size());
}

// Writes `value` as "%d" writes it (two digits a step) at `out`, which has room for 21 bytes;
// returns the count of bytes.
std::size_t Decimal(long long value, char* out) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char buffer[24];
    char* const end = buffer + sizeof buffer;
    char* p = end;
    unsigned long long rest = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                        : static_cast<unsigned long long>(value);
    while (rest >= 100) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (rest % 100), 2);
        rest /= 100;
    }
    if (rest >= 10) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * rest, 2);
    } else {
        *--p = static_cast<char>('0' + rest);
    }
    if (value < 0) *--p = '-';
    const auto size = static_cast<std::size_t>(end - p);
    std::memcpy(out, p, size);
    return size;
}

// Adds one to the decimal text of `size` bytes at `digits` (room for 21) of a value of 0 or more,
// as Decimal would write it; false, with the text left for Decimal to write again, for a text
// with a sign.
bool Increment(char* digits, std::size_t& size) {
    if (digits[0] == '-') return false;
    std::size_t i = size;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
        ++digits[i - 1];
        return true;
    }
    std::memmove(digits + 1, digits, size); // 999 becomes 1000
    digits[0] = '1';
    ++size;
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when `bytes` stand as they are in text and in attribute values alike.
bool IsPlain(std::string_view bytes) {
    return xml::PlainPrefix(bytes, xml::ByteContext::kTextAndValue) == bytes.size();
}

} // namespace

std::string GroupRenderer::Marker(int i) {
    // Private-use characters around a letter: plain in text and in values, no dot, no digit.
    const char text[] = {'\xEE', '\x80', '\x80', static_cast<char>('a' + i % 26),
                         '\xEE', '\x80', '\x81', '\0'};
    return text;
}

bool GroupRenderer::Learn(const WriteGroup& write, std::size_t depth, GroupRenderer::Fields markers,
                          GroupRenderer::Fields check) {
    learned_ = false;
    depth_ = depth;
    // The groups written here are not the document's: what their element writer traces is not
    // the run's trace.
    const TraceMute quiet;
    if (depth == 0 || check.size() != markers.size() || markers.size() > kMaxFields) return false;
    const auto a = WrittenByCalls(write, depth, kNumberA, markers);
    const auto b = WrittenByCalls(write, depth, kNumberB, markers);
    if (!a || !b || a->size() != b->size() || !Build(*a, *b, kNumberA, kNumberB, markers)) {
        return false;
    }
    learned_ = true;
    // The pattern must give the calls' bytes for other numbers and other names too.
    for (const auto& fields : {markers, check}) {
        for (const int number : kCheckNumbers) {
            const auto written = WrittenByCalls(write, depth, number, fields);
            if (!written || *written != Rendered(number, fields)) {
                learned_ = false;
                return false;
            }
        }
    }
    return true;
}

bool GroupRenderer::Build(const std::string& a, const std::string& b, int numberA, int numberB,
                          GroupRenderer::Fields markers) {
    pieces_.clear();
    fixed_.clear();
    offsets_.clear();
    numbersOf_ = kNoNumbers;
    numberUses_.clear();
    fieldUses_.assign(markers.size(), 0);
    // What each byte of the group is: -1 fixed, a field's index, or a number slot.
    constexpr int kFixed = -1;
    constexpr int kNumberSlot = -2;
    std::vector<int> owner(a.size(), kFixed);
    // The fields, longest marker first: a shorter one may be part of a longer one.
    std::vector<std::size_t> order(markers.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t x, std::size_t y) { return markers[x].size() > markers[y].size(); });
    struct Slot {
        std::size_t start;
        std::size_t size;
        int owner;
        std::size_t index;
    };
    std::vector<Slot> slots;
    for (const std::size_t field : order) {
        const std::string_view marker = markers[field];
        if (marker.empty()) return false;
        for (std::size_t at = a.find(marker); at != std::string::npos;
             at = a.find(marker, at + 1)) {
            if (std::any_of(owner.begin() + static_cast<std::ptrdiff_t>(at),
                            owner.begin() + static_cast<std::ptrdiff_t>(at + marker.size()),
                            [](int o) { return o != kFixed; })) {
                continue; // inside a longer field
            }
            if (b.compare(at, marker.size(), marker) != 0) return false;
            std::fill_n(owner.begin() + static_cast<std::ptrdiff_t>(at), marker.size(),
                        static_cast<int>(field));
            slots.push_back({at, marker.size(), static_cast<int>(field), field});
            ++fieldUses_[field];
        }
    }
    // The numbers: the runs of digits that differ between the two groups.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (owner[i] != kFixed || a[i] == b[i]) continue;
        if (!IsDigit(a[i]) || !IsDigit(b[i])) return false;
        std::size_t start = i;
        std::size_t end = i;
        while (start > 0 && owner[start - 1] == kFixed && IsDigit(a[start - 1]) &&
               IsDigit(b[start - 1])) {
            --start;
        }
        while (end < a.size() && owner[end] == kFixed && IsDigit(a[end]) && IsDigit(b[end])) ++end;
        long long valueA = 0;
        long long valueB = 0;
        if (end - start > 12) return false;
        std::from_chars(a.data() + start, a.data() + end, valueA);
        std::from_chars(b.data() + start, b.data() + end, valueB);
        if (valueB - valueA != static_cast<long long>(numberB) - numberA) return false;
        const long long offset = valueA - numberA;
        auto known = std::find(offsets_.begin(), offsets_.end(), offset);
        if (known == offsets_.end()) {
            if (offsets_.size() == kMaxNumbers) return false;
            known = offsets_.insert(offsets_.end(), offset);
            numberUses_.push_back(0);
        }
        ++numberUses_[static_cast<std::size_t>(known - offsets_.begin())];
        std::fill(owner.begin() + static_cast<std::ptrdiff_t>(start),
                  owner.begin() + static_cast<std::ptrdiff_t>(end), kNumberSlot);
        slots.push_back(
            {start, end - start, kNumberSlot, static_cast<std::size_t>(known - offsets_.begin())});
        i = end - 1;
    }
    std::sort(slots.begin(), slots.end(),
              [](const Slot& x, const Slot& y) { return x.start < y.start; });
    std::size_t at = 0;
    const auto addPiece = [&](std::size_t end, Piece::Slot kind, std::size_t index) {
        pieces_.push_back({static_cast<std::uint32_t>(fixed_.size()),
                           static_cast<std::uint32_t>(end - at), kind,
                           static_cast<std::uint8_t>(index)});
        fixed_.append(a, at, end - at);
    };
    for (const Slot& slot : slots) {
        addPiece(slot.start, slot.owner == kNumberSlot ? Piece::Slot::kNumber : Piece::Slot::kField,
                 slot.index);
        at = slot.start + slot.size;
    }
    if (at < a.size()) addPiece(a.size(), Piece::Slot::kNone, 0);
    fixed_.append(kShortFixed, '\0'); // what a short last piece may read
    fixedSize_ = fixed_.size() - kShortFixed;
    return true;
}

const GroupRenderer::Numbers& GroupRenderer::Format(int number) {
    const long long value = number;
    if (value == numbersOf_) return numbers_;
    bool incremented = value == numbersOf_ + 1;
    for (std::size_t i = 0; incremented && i < offsets_.size(); ++i) {
        incremented = Increment(numbers_.digits[i], numbers_.sizes[i]);
    }
    if (!incremented) {
        for (std::size_t i = 0; i < offsets_.size(); ++i) {
            numbers_.sizes[i] = Decimal(number + offsets_[i], numbers_.digits[i]);
        }
    }
    numbersOf_ = value;
    return numbers_;
}

std::size_t GroupRenderer::Size(const Numbers& numbers, GroupRenderer::Fields fields) const {
    std::size_t size = fixedSize_;
    for (std::size_t i = 0; i < fieldUses_.size(); ++i) {
        size += fieldUses_[i] * fields[i].size();
    }
    for (std::size_t i = 0; i < numberUses_.size(); ++i) size += numberUses_[i] * numbers.sizes[i];
    return size;
}

char* GroupRenderer::Write(char* to, const Numbers& numbers, GroupRenderer::Fields fields) const {
    // Short fixed bytes and digits go in pieces of a fixed size, which may reach past their end
    // (into what the next piece writes, or the slack after the room): fixed_ ends in
    // kShortFixed bytes of padding and the digits have room of their own.
    for (const Piece& piece : pieces_) {
        const char* from = fixed_.data() + piece.fixedStart;
        if (piece.fixedSize > kShortFixed) {
            std::memcpy(to, from, piece.fixedSize);
        } else {
            std::memcpy(to, from, kShortFixed); // one piece of fixed size
        }
        to += piece.fixedSize;
        if (piece.slot == Piece::Slot::kNumber) {
            std::memcpy(to, numbers.digits[piece.index], kBlock);
            to += numbers.sizes[piece.index];
        } else if (piece.slot == Piece::Slot::kField) {
            to = detail::CopyBytes(to, fields[piece.index].data(), fields[piece.index].size());
        }
    }
    return to;
}

bool GroupRenderer::CanRender(const XMLStreamWriter& writer, int number,
                              GroupRenderer::Fields fields) const {
    if (!learned_ || fields.size() != fieldUses_.size() || !writer.TakesChildrenAt(depth_)) {
        return false;
    }
    for (const long long offset : offsets_) {
        const long long value = number + offset;
        if (value > INT_MAX || value < INT_MIN) return false;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fieldUses_[i] > 0 && (fields[i].empty() || !IsPlain(fields[i]))) return false;
    }
    return true;
}

void GroupRenderer::Render(XMLStreamWriter& writer, int number, GroupRenderer::Fields fields) {
    static_assert(kBlock <= XMLStreamWriter::kChildrenSlack &&
                  kShortFixed <= XMLStreamWriter::kChildrenSlack);
    const Numbers& numbers = Format(number);
    const std::size_t size = Size(numbers, fields);
    if (char* to = writer.ChildrenRoom(size)) {
        writer.CommitChildren(Write(to, numbers, fields));
    } else {
        writer.AppendChildren(Rendered(number, fields));
    }
}

std::string GroupRenderer::Rendered(int number, GroupRenderer::Fields fields) {
    const Numbers& numbers = Format(number);
    const std::size_t size = Size(numbers, fields);
    std::string bytes(size + kShortFixed, '\0'); // room for a short last piece
    Write(bytes.data(), numbers, fields);
    bytes.resize(size);
    return bytes;
}

} // namespace talvxml
