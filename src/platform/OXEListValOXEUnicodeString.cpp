// The gap-buffer list of strings and its arena of names.
#include "OXEListValOXEUnicodeString.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "NameSort.h"
#include "StringStorage.h"
#include "Utf8.h"

namespace {
// An arena block; a name longer than a block gets a block of its own.
constexpr std::size_t kBlockSize = 256 * 1024;
} // namespace

OXEListValOXEUnicodeString::OXEListValOXEUnicodeString(const OXEListValOXEUnicodeString& other) {
    items_.reserve(static_cast<std::size_t>(other.Size()));
    for (int i = 1; i <= other.Size(); ++i) items_.push_back(other[i]);
    gapStart_ = gapEnd_ = items_.size();
}

OXEListValOXEUnicodeString& OXEListValOXEUnicodeString::operator=(
    const OXEListValOXEUnicodeString& other) {
    if (this != &other) *this = OXEListValOXEUnicodeString(other);
    return *this;
}

OXEListValOXEUnicodeString::OXEListValOXEUnicodeString(OXEListValOXEUnicodeString&& other) noexcept
    : items_(std::move(other.items_)),
      gapStart_(std::exchange(other.gapStart_, 0)),
      gapEnd_(std::exchange(other.gapEnd_, 0)),
      blocks_(std::move(other.blocks_)),
      free_(std::exchange(other.free_, nullptr)),
      freeSize_(std::exchange(other.freeSize_, 0)) {
    other.items_.clear();
    other.blocks_.clear();
}

OXEListValOXEUnicodeString& OXEListValOXEUnicodeString::operator=(
    OXEListValOXEUnicodeString&& other) noexcept {
    if (this != &other) {
        // The entries go before the arena whose bytes they may borrow.
        items_ = std::move(other.items_);
        other.items_.clear();
        gapStart_ = std::exchange(other.gapStart_, 0);
        gapEnd_ = std::exchange(other.gapEnd_, 0);
        blocks_ = std::move(other.blocks_);
        other.blocks_.clear();
        free_ = std::exchange(other.free_, nullptr);
        freeSize_ = std::exchange(other.freeSize_, 0);
    }
    return *this;
}

void OXEListValOXEUnicodeString::MoveGapTo(std::size_t index) {
    using talvxml::detail::Relocate;
    if (gapStart_ == gapEnd_) {
        gapStart_ = gapEnd_ = index;
        return;
    }
    while (index < gapStart_) {
        // Entries before the gap move to its end, the gap slides down.
        --gapStart_;
        --gapEnd_;
        Relocate(items_[gapEnd_], items_[gapStart_]);
    }
    while (index > gapStart_) {
        // Entries after the gap move to its start, the gap slides up.
        Relocate(items_[gapStart_], items_[gapEnd_]);
        ++gapStart_;
        ++gapEnd_;
    }
}

void OXEListValOXEUnicodeString::Regrow(std::size_t capacity) {
    MoveGapTo(static_cast<std::size_t>(Size()));
    const std::size_t size = gapStart_;
    std::vector<OXEUnicodeString> moved;
    moved.reserve(std::max(capacity, size));
    moved.resize(size);
    // As plain bytes: a string's own move would copy the bytes it borrows from the arena.
    for (std::size_t i = 0; i < size; ++i) talvxml::detail::Relocate(moved[i], items_[i]);
    items_ = std::move(moved);
    gapStart_ = gapEnd_ = size;
}

void OXEListValOXEUnicodeString::Reserve(std::size_t count) {
    if (count > items_.capacity()) Regrow(count);
}

OXEUnicodeString& OXEListValOXEUnicodeString::AppendEmpty() {
    MoveGapTo(static_cast<std::size_t>(Size()));
    if (gapStart_ < gapEnd_) return items_[gapStart_++];
    if (items_.size() == items_.capacity()) Regrow(std::max<std::size_t>(16, 2 * items_.size()));
    items_.emplace_back();
    gapStart_ = gapEnd_ = items_.size();
    return items_.back();
}

void OXEListValOXEUnicodeString::Append(OXEUnicodeString value) {
    OXEUnicodeString& slot = AppendEmpty();
    slot = std::move(value);
}

const char* OXEListValOXEUnicodeString::Keep(std::string_view name) {
    const std::size_t need = name.size() + 1;
    if (need > freeSize_) {
        const std::size_t size = std::max(need, kBlockSize);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        free_ = blocks_.back().get();
        freeSize_ = size;
    }
    char* kept = free_;
    std::memcpy(kept, name.data(), name.size());
    kept[name.size()] = '\0';
    free_ += need;
    freeSize_ -= need;
    return kept;
}

void OXEListValOXEUnicodeString::AppendName(std::string_view name) {
    OXEUnicodeString& slot = AppendEmpty();
    if (name.size() > talvxml::detail::StringStorage::kInline && talvxml::IsValidUtf8(name)) {
        talvxml::detail::Borrow(slot, Keep(name), name.size(), talvxml::utf8::CountChars(name));
    } else {
        slot = OXEUnicodeString(name.data(), name.size());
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

void OXEListValOXEUnicodeString::SortByNarrowBytes() {
    MoveGapTo(static_cast<std::size_t>(Size()));
    talvxml::detail::SortByNarrowBytes(items_.data(), gapStart_);
}
