// A string's bytes in place, on the heap or borrowed; the character count kept beside the bytes
// that are not in place.
#include "StringStorage.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "Utf8.h"

namespace talvxml::detail {

static_assert(sizeof(StringStorage) == StringStorage::kInline + 1);
static_assert(std::is_trivially_copyable_v<StringStorage>);
static_assert(std::is_trivially_copyable_v<StringBody>);
static_assert(sizeof(void*) != 8 || sizeof(OXEUnicodeString) == 32,
              "a list entry stays at 32 bytes on 64-bit hosts");

namespace {
std::uint64_t Load8(const void* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}
} // namespace

std::size_t StringStorage::InPlaceCharCount() const {
    // The 24 bytes as three words: zeros past the text, and the size byte is no continuation.
    const std::uint64_t w0 = Load8(raw_);
    const std::uint64_t w1 = Load8(raw_ + 8);
    const std::uint64_t w2 = Load8(raw_ + 16);
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::size_t n = size();
    if (((w0 | w1 | w2) & kHigh) == 0) return n; // ASCII, the usual case
    return n - utf8::ContinuationBytes(w0) - utf8::ContinuationBytes(w1) -
           utf8::ContinuationBytes(w2);
}

std::size_t StringStorage::OutOfPlaceChars() const {
    std::uint32_t chars;
    std::memcpy(&chars, raw_ + kCharsAt, sizeof chars);
    return chars != kCharsUnknown ? chars : utf8::CountChars(view());
}

std::size_t StringStorage::Capacity() const {
    switch (Mode()) {
    case kOnHeap: {
        std::size_t capacity;
        std::memcpy(&capacity, Block(), sizeof capacity);
        return capacity;
    }
    case kBorrowed: return 0; // any change copies the bytes first
    default: return kInline;
    }
}

char* StringStorage::NewBlock(std::size_t capacity) {
    char* block = static_cast<char*>(std::malloc(sizeof(std::size_t) + capacity + 1));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, &capacity, sizeof capacity);
    return block;
}

void StringStorage::Adopt(char* block, std::size_t n, std::size_t chars) {
    Release();
    char* bytes = block + sizeof(std::size_t);
    bytes[n] = '\0';
    std::memcpy(raw_, &bytes, sizeof bytes);
    std::memcpy(raw_ + kSizeAt, &n, sizeof n);
    SetCachedChars(chars);
    raw_[kInline] = static_cast<char>(kOnHeap);
}

void StringStorage::InitCopy(const StringStorage& other) {
    if (other.InPlace()) {
        *this = other; // all 24 bytes at once
        return;
    }
    const std::size_t n = other.OutOfPlaceSize();
    if (n <= kInline) {
        Init();
        SetInPlace(other.OutOfPlaceData(), n);
        return;
    }
    char* block = NewBlock(n);
    std::memcpy(block + sizeof(std::size_t), other.OutOfPlaceData(), n);
    raw_[kInline] = static_cast<char>(kInline); // holds nothing to release
    Adopt(block, n, other.CharCount());
}

void StringStorage::Assign(const char* from, std::size_t n) {
    if (Mode() == kOnHeap && n <= Capacity()) {
        char* bytes = OutOfPlaceData();
        std::memmove(bytes, from, n);
        bytes[n] = '\0';
        std::memcpy(raw_ + kSizeAt, &n, sizeof n);
        SetCachedChars(utf8::CountChars({bytes, n}));
    } else if (n <= kInline) {
        SetInPlace(from, n); // over in-place or borrowed bytes: nothing to free
    } else {
        // `from` may lie in the old bytes: copy it before they go.
        char* block = NewBlock(n);
        std::memcpy(block + sizeof(std::size_t), from, n);
        Adopt(block, n, utf8::CountChars({from, n}));
    }
}

void StringStorage::Append(const char* from, std::size_t n) {
    const std::size_t old = size();
    if (InPlace() && n <= kInline - old) {
        std::memmove(raw_ + old, from, n);
        raw_[old + n] = '\0';
        raw_[kInline] = static_cast<char>(kInline - old - n);
        return;
    }
    const std::size_t added = utf8::CountChars({from, n}); // `from` may lie in the old bytes
    if (Mode() == kOnHeap && n <= Capacity() - old) {
        char* bytes = OutOfPlaceData();
        std::memmove(bytes + old, from, n);
        bytes[old + n] = '\0';
        const std::size_t total = old + n;
        std::memcpy(raw_ + kSizeAt, &total, sizeof total);
        SetCachedChars(OutOfPlaceChars() + added);
        return;
    }
    const std::size_t chars = CharCount() + added;
    char* block = NewBlock(std::max(old + n, 2 * Capacity()));
    char* bytes = block + sizeof(std::size_t);
    std::memcpy(bytes, data(), old);
    // The old block is freed only after this copy: `from` may lie in it (self-append).
    std::memcpy(bytes + old, from, n);
    Adopt(block, old + n, chars);
}

} // namespace talvxml::detail
