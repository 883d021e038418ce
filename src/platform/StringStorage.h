// How an OXEUnicodeString holds its bytes, and the library's own way to reach them without a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "OXEUnicodeString.h"

namespace talvxml::detail {

// The bytes of a string's text, NUL-terminated, in 24 bytes:
// - in place, up to kInline bytes (no heap at all for a typical file name): the bytes from
//   raw_[0], zeros after them; raw_[kInline] = kInline - size, which is 0, the terminating NUL,
//   when the bytes fill the place;
// - on the heap: raw_ holds the block's address, the size and the number of characters, and
//   raw_[kInline] is kOnHeap; the block starts with its capacity;
// - borrowed: laid out as on the heap, raw_[kInline] is kBorrowed; the bytes belong to someone
//   else (a list's arena of names) who keeps them, unchanged and NUL-terminated, while this
//   storage holds them. Nothing is freed, and any change copies them first.
//
// Trivially copyable, so that a container can move it as plain bytes: who holds one decides
// when to Release it (OXEUnicodeString in its destructor).
class StringStorage {
public:
    static constexpr std::size_t kInline = 23;

    // Empty, in place. Every byte is set, so that the in-place bytes can be read as words.
    void Init() {
        std::memset(raw_, 0, kInline);
        raw_[kInline] = static_cast<char>(kInline);
    }
    // Frees a heap block; the storage then holds nothing until the next Init.
    void Release() {
        if (Mode() == kOnHeap) std::free(Block());
    }
    // Into this storage, which holds nothing: a copy of `other`'s bytes, owned.
    void InitCopy(const StringStorage& other);
    // Into this storage, which holds nothing: `n` bytes of valid UTF-8 at `bytes`, with a NUL
    // after them, holding `chars` characters, that stay unchanged while this storage holds
    // them. Nothing is copied.
    void InitBorrowed(const char* bytes, std::size_t n, std::size_t chars) {
        std::memcpy(raw_, &bytes, sizeof bytes);
        std::memcpy(raw_ + kSizeAt, &n, sizeof n);
        SetCachedChars(chars);
        raw_[kInline] = static_cast<char>(kBorrowed);
    }
    // Borrowed bytes become the storage's own (a heap block or in place).
    void Own() {
        if (Mode() == kBorrowed) InitCopy(StringStorage(*this));
    }

    std::size_t size() const {
        return InPlace() ? kInline - static_cast<unsigned char>(raw_[kInline]) : OutOfPlaceSize();
    }
    bool empty() const { return size() == 0; }
    const char* data() const { return InPlace() ? raw_ : OutOfPlaceData(); }
    std::string_view view() const { return {data(), size()}; }
    bool IsBorrowed() const { return Mode() == kBorrowed; }

    // Number of characters; the bytes are valid UTF-8.
    std::size_t CharCount() const { return InPlace() ? InPlaceCharCount() : OutOfPlaceChars(); }
    bool IsAscii() const {
        if (!InPlace()) return OutOfPlaceChars() == OutOfPlaceSize();
        // The in-place bytes as three words: zeros past the text, and the size byte is small.
        const auto word = [this](std::size_t at) {
            std::uint64_t w;
            std::memcpy(&w, raw_ + at, sizeof w);
            return w;
        };
        return ((word(0) | word(8) | word(16)) & 0x8080808080808080ULL) == 0;
    }

    // Replaces the bytes by `n` bytes from `from`, which may lie inside this storage.
    void Assign(const char* from, std::size_t n);
    // Appends `n` bytes from `from`, which may lie inside this storage.
    void Append(const char* from, std::size_t n);
    // The bytes to change in place (borrowed ones are copied first). A change must keep the
    // number of characters, as turning ASCII letters into others does.
    char* MutableData() {
        Own();
        return InPlace() ? raw_ : OutOfPlaceData();
    }

private:
    static constexpr unsigned char kOnHeap = 0xFF;
    static constexpr unsigned char kBorrowed = 0xFE;
    static constexpr std::size_t kSizeAt = sizeof(char*);
    static constexpr std::size_t kCharsAt = kSizeAt + sizeof(std::size_t);
    static constexpr std::uint32_t kCharsUnknown = 0xFFFFFFFF; // too many to keep: counted
    static_assert(kCharsAt + sizeof(std::uint32_t) <= kInline);

    unsigned char Mode() const { return static_cast<unsigned char>(raw_[kInline]); }
    bool InPlace() const { return Mode() <= kInline; }
    char* OutOfPlaceData() const {
        char* bytes;
        std::memcpy(&bytes, raw_, sizeof bytes);
        return bytes;
    }
    std::size_t OutOfPlaceSize() const {
        std::size_t n;
        std::memcpy(&n, raw_ + kSizeAt, sizeof n);
        return n;
    }
    std::size_t OutOfPlaceChars() const;
    std::size_t InPlaceCharCount() const;
    void SetCachedChars(std::size_t chars) {
        const auto kept = chars < kCharsUnknown ? static_cast<std::uint32_t>(chars) : kCharsUnknown;
        std::memcpy(raw_ + kCharsAt, &kept, sizeof kept);
    }
    // A heap block: its capacity, then the bytes and a NUL.
    char* Block() const { return OutOfPlaceData() - sizeof(std::size_t); }
    std::size_t Capacity() const;
    static char* NewBlock(std::size_t capacity);
    // Takes `block`'s bytes (`n` of them, `chars` characters) in place of the present ones.
    void Adopt(char* block, std::size_t n, std::size_t chars);
    void SetInPlace(const char* from, std::size_t n) {
        char bytes[kInline + 1] = {}; // `from` may lie in raw_ itself
        std::memcpy(bytes, from, n);
        bytes[kInline] = static_cast<char>(kInline - n);
        std::memcpy(raw_, bytes, sizeof raw_);
    }

    char raw_[kInline + 1];
};

// What an OXEUnicodeString holds, in its opaque storage.
struct StringBody {
    StringStorage text;  // the text, always valid UTF-8
    std::string* narrow; // owned: the bytes it was read from, only when they were not UTF-8
};

// The library's access to a string's body: inline, for the fast paths (the writer, the listing
// and its sort), which need the bytes without a call.
struct StringAccess {
    static StringBody& Body(OXEUnicodeString& s) {
        return *std::launder(static_cast<StringBody*>(static_cast<void*>(s.storage_)));
    }
    static const StringBody& Body(const OXEUnicodeString& s) {
        return *std::launder(static_cast<const StringBody*>(static_cast<const void*>(s.storage_)));
    }
    static constexpr std::size_t kStorageSize = sizeof(OXEUnicodeString::storage_);
};
static_assert(sizeof(StringBody) == StringAccess::kStorageSize);
static_assert(alignof(StringBody) <= alignof(OXEUnicodeString));

// The UTF-8 bytes of `s`.
inline std::string_view Utf8Bytes(const OXEUnicodeString& s) {
    return StringAccess::Body(s).text.view();
}
// The bytes of `s`'s narrow form (what ConvertToChar gives).
inline std::string_view NarrowBytes(const OXEUnicodeString& s) {
    const StringBody& body = StringAccess::Body(s);
    return body.narrow != nullptr ? std::string_view(*body.narrow) : body.text.view();
}

// Moves `from`'s value into `to` as plain bytes, borrowed bytes included, and leaves `from`
// empty: for a container that keeps both strings and the bytes they borrow.
inline void Relocate(OXEUnicodeString& to, OXEUnicodeString& from) {
    StringBody& target = StringAccess::Body(to);
    StringBody& source = StringAccess::Body(from);
    target.text.Release();
    delete target.narrow;
    target = source;
    source.text.Init();
    source.narrow = nullptr;
}

// Exchanges two strings' values as plain bytes, borrowed bytes included.
inline void SwapValues(OXEUnicodeString& a, OXEUnicodeString& b) {
    StringBody& x = StringAccess::Body(a);
    StringBody& y = StringAccess::Body(b);
    const StringBody kept = x;
    x = y;
    y = kept;
}

// Makes `s` hold `utf8`, which is valid UTF-8 (and so its own narrow form), in the room `s`
// already has when the bytes fit there: a string set again and again allocates only to grow.
inline void AssignUtf8(OXEUnicodeString& s, std::string_view utf8) {
    StringBody& body = StringAccess::Body(s);
    delete body.narrow;
    body.narrow = nullptr;
    body.text.Assign(utf8.data(), utf8.size());
}

// Makes the empty string `s` hold `n` bytes of valid UTF-8 (`chars` characters) that lie at
// `bytes`, NUL-terminated, and stay unchanged while `s` holds them; see StringStorage.
inline void Borrow(OXEUnicodeString& s, const char* bytes, std::size_t n, std::size_t chars) {
    StringStorage& text = StringAccess::Body(s).text;
    text.Release();
    text.InitBorrowed(bytes, n, chars);
}

} // namespace talvxml::detail
