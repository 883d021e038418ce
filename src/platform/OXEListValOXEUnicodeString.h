// The platform's ordered list of strings, positions from 1.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "OXEUnicodeString.h"

// An ordered list of strings with 1-based positions.
//
// Removing an entry moves the later ones down by one. The list is a gap buffer: a removal moves
// the gap to the removed position, so a forward scan that removes entries as it goes costs time
// in proportion to the list's length, not to its square.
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

    // Number of entries.
    int Size() const { return static_cast<int>(items_.size() - (gapEnd_ - gapStart_)); }

    // The entry at 1-based `position` (1 to Size()), by reference.
    OXEUnicodeString& operator[](int position) { return items_[Physical(position)]; }
    const OXEUnicodeString& operator[](int position) const { return items_[Physical(position)]; }

    // Adds `value` after the last entry.
    void Append(OXEUnicodeString value);

    // Removes the entry at 1-based `position`; later entries move down by one.
    // A position outside 1 to Size() changes nothing and returns a negative status.
    long RemovePosition(int position);

    // Reserves room for `count` entries in all.
    void Reserve(std::size_t count) { items_.reserve(count); }

private:
    std::size_t Physical(int position) const {
        const auto index = static_cast<std::size_t>(position - 1);
        return index < gapStart_ ? index : index + (gapEnd_ - gapStart_);
    }
    void MoveGapTo(std::size_t index);

    std::vector<OXEUnicodeString> items_;
    std::size_t gapStart_ = 0; // first slot of the gap (a logical index as well)
    std::size_t gapEnd_ = 0;   // one past the gap's last slot
};
