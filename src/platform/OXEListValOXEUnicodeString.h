// The platform's ordered list of strings, positions from 1.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "OXEUnicodeString.h"

// An ordered list of strings with 1-based positions.
//
// Removing an entry moves the later ones down by one. The list is a gap buffer: a removal moves
// the gap to the removed position, so a forward scan that removes entries as it goes costs time
// in proportion to the list's length, not to its square.
//
// Names added with AppendName that do not fit in a string's own room keep their bytes in one
// arena of the list instead of a heap block each: a large folder's listing costs little more
// than its names, and frees them at once. A string moved out of the list takes a copy of them.
//
//     OXEListValOXEUnicodeString list;
//     list.Append("a"); list.Append("b"); list.Append("c");
//     list.RemovePosition(2);  // list[2] is now "c", Size() is 2
class OXEListValOXEUnicodeString {
public:
    OXEListValOXEUnicodeString() = default;
    // The list of `items`, in their order; takes over their storage.
    explicit OXEListValOXEUnicodeString(std::vector<OXEUnicodeString> items)
        : items_(std::move(items)), gapStart_(items_.size()), gapEnd_(items_.size()) {}
    // A copy holds its own bytes.
    OXEListValOXEUnicodeString(const OXEListValOXEUnicodeString& other);
    OXEListValOXEUnicodeString& operator=(const OXEListValOXEUnicodeString& other);
    OXEListValOXEUnicodeString(OXEListValOXEUnicodeString&& other) noexcept;
    OXEListValOXEUnicodeString& operator=(OXEListValOXEUnicodeString&& other) noexcept;
    ~OXEListValOXEUnicodeString() = default;

    // Number of entries.
    int Size() const { return static_cast<int>(items_.size() - (gapEnd_ - gapStart_)); }

    // The entry at 1-based `position` (1 to Size()), by reference.
    OXEUnicodeString& operator[](int position) { return items_[Physical(position)]; }
    const OXEUnicodeString& operator[](int position) const { return items_[Physical(position)]; }

    // Adds `value` after the last entry.
    void Append(OXEUnicodeString value);
    // Adds the string of the narrow text `name` after the last entry, as the string's
    // constructor reads it; its bytes may stay in the list's arena.
    void AppendName(std::string_view name);

    // Removes the entry at 1-based `position`; later entries move down by one.
    // A position outside 1 to Size() changes nothing and returns a negative status.
    long RemovePosition(int position);

    // Reserves room for `count` entries in all.
    void Reserve(std::size_t count);

    // Puts the entries in the order of the bytes of their narrow forms (unsigned, a shorter
    // name before the longer ones it begins).
    void SortByNarrowBytes();

private:
    std::size_t Physical(int position) const {
        const auto index = static_cast<std::size_t>(position - 1);
        return index < gapStart_ ? index : index + (gapEnd_ - gapStart_);
    }
    void MoveGapTo(std::size_t index);
    // A new empty entry after the last one.
    OXEUnicodeString& AppendEmpty();
    // Moves the entries to room for `capacity` of them (entries move as plain bytes).
    void Regrow(std::size_t capacity);
    // Keeps `name` and a NUL after it; the bytes stay where they are while the list lives.
    const char* Keep(std::string_view name);

    std::vector<OXEUnicodeString> items_;
    std::size_t gapStart_ = 0; // first slot of the gap (a logical index as well)
    std::size_t gapEnd_ = 0;   // one past the gap's last slot
    // The arena: blocks that long names keep their bytes in; the last one is being filled.
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t freeSize_ = 0;
};
