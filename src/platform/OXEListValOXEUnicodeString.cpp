// The gap-buffer list of strings.
#include "OXEListValOXEUnicodeString.h"

#include <utility>

void OXEListValOXEUnicodeString::MoveGapTo(std::size_t index) {
    if (gapStart_ == gapEnd_) {
        gapStart_ = gapEnd_ = index;
        return;
    }
    while (index < gapStart_) {
        // Entries before the gap move to its end, the gap slides down.
        --gapStart_;
        --gapEnd_;
        items_[gapEnd_] = std::move(items_[gapStart_]);
    }
    while (index > gapStart_) {
        // Entries after the gap move to its start, the gap slides up.
        items_[gapStart_] = std::move(items_[gapEnd_]);
        ++gapStart_;
        ++gapEnd_;
    }
}

void OXEListValOXEUnicodeString::Append(OXEUnicodeString value) {
    MoveGapTo(static_cast<std::size_t>(Size()));
    if (gapStart_ < gapEnd_) {
        items_[gapStart_++] = std::move(value);
    } else {
        items_.push_back(std::move(value));
        gapStart_ = gapEnd_ = items_.size();
    }
}

long OXEListValOXEUnicodeString::RemovePosition(int position) {
    if (position < 1 || position > Size()) return -8; // OXE_E_INVALID_ARGUMENT
    const auto index = static_cast<std::size_t>(position - 1);
    MoveGapTo(index);
    // The entry at `index` now stands just after the gap: widen the gap over it.
    items_[gapEnd_] = OXEUnicodeString();
    ++gapEnd_;
    return 0;
}
