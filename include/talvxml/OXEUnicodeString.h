// The platform string: Unicode text with value semantics, counted in characters (code points).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "Export.h"

// How SearchSubString looks for its text.
enum OXESearchMode {
    OXESearchForward = 0,  // the first occurrence at or after the start position
    OXESearchBackward = 1, // the last occurrence at or after the start position
};

namespace talvxml::detail {

// The bytes of a string, NUL-terminated: up to kInline bytes in the object itself (no heap at
// all for a typical file name), longer ones in one heap block. 24 bytes.
//
// In place: the bytes from raw_[0], and raw_[kInline] = kInline - size, which is 0, the
// terminating NUL, when the bytes fill the place. On the heap: raw_ holds the block's address
// and the size, raw_[kInline] is kOnHeap, and the block starts with its capacity.
class TALVXML_API CompactBytes {
public:
    static constexpr std::size_t kInline = 23;

    CompactBytes() noexcept { SetInlineSize(0); }
    CompactBytes(const CompactBytes& other) : CompactBytes() { assign(other.data(), other.size()); }
    CompactBytes(CompactBytes&& other) noexcept {
        std::memcpy(raw_, other.raw_, sizeof raw_);
        other.SetInlineSize(0);
    }
    CompactBytes& operator=(const CompactBytes& other) {
        if (this != &other) assign(other.data(), other.size());
        return *this;
    }
    CompactBytes& operator=(CompactBytes&& other) noexcept {
        if (this != &other) {
            Release();
            std::memcpy(raw_, other.raw_, sizeof raw_);
            other.SetInlineSize(0);
        }
        return *this;
    }
    ~CompactBytes() { Release(); }

    std::size_t size() const {
        return OnHeap() ? HeapSize() : kInline - static_cast<unsigned char>(raw_[kInline]);
    }
    bool empty() const { return size() == 0; }
    const char* data() const { return OnHeap() ? HeapData() : raw_; }
    char* data() { return OnHeap() ? HeapData() : raw_; }
    std::string_view view() const { return {data(), size()}; }

    void clear() { SetSize(0); }
    // Replaces the bytes by `n` bytes from `from`, which may lie inside this string.
    void assign(const char* from, std::size_t n);
    void assign(std::string_view bytes) { assign(bytes.data(), bytes.size()); }
    // Appends `n` bytes from `from`, which may lie inside this string.
    void append(const char* from, std::size_t n);
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }

private:
    static constexpr unsigned char kOnHeap = 0xFF;

    bool OnHeap() const { return static_cast<unsigned char>(raw_[kInline]) == kOnHeap; }
    char* Block() const {
        char* block;
        std::memcpy(&block, raw_, sizeof block);
        return block;
    }
    char* HeapData() const { return Block() + sizeof(std::size_t); }
    std::size_t HeapSize() const {
        std::size_t n;
        std::memcpy(&n, raw_ + sizeof(char*), sizeof n);
        return n;
    }
    std::size_t Capacity() const {
        if (!OnHeap()) return kInline;
        std::size_t capacity;
        std::memcpy(&capacity, Block(), sizeof capacity);
        return capacity;
    }
    void SetInlineSize(std::size_t n) {
        raw_[n] = '\0';
        raw_[kInline] = static_cast<char>(kInline - n);
    }
    void SetSize(std::size_t n) {
        if (OnHeap()) {
            std::memcpy(raw_ + sizeof(char*), &n, sizeof n);
            HeapData()[n] = '\0';
        } else {
            SetInlineSize(n);
        }
    }
    // A heap block for `capacity` bytes and the NUL, its capacity stored.
    static char* NewBlock(std::size_t capacity);
    // Frees the bytes and takes `block` from NewBlock in their place (the size is set next).
    void Adopt(char* block);
    void Release() {
        if (OnHeap()) std::free(Block());
    }

    char raw_[kInline + 1];
};

} // namespace talvxml::detail

// A Unicode string held as UTF-8.
//
// Narrow text (what the constructors take and ConvertToChar gives back) is UTF-8. Narrow text
// that is not valid UTF-8 is read as Windows-1252 as a whole, so no byte is lost and the text is
// always valid Unicode; such a string (and whatever is joined from it) still remembers the bytes
// it came from, and ConvertToChar gives those back, so that a folder joined with a listed file
// name opens that file whatever bytes its name has.
//
//     OXEUnicodeString name("shaft.shape3d");
//     name.GetLengthInChar();          // 13
//     name.SubString(0, 5);            // "shaft"
//     name.SearchSubString(".", 1, OXESearchBackward); // 5
class TALVXML_API OXEUnicodeString {
public:
    // An empty string.
    OXEUnicodeString() = default;
    // The text of NUL-terminated narrow text; a null pointer gives the empty string.
    OXEUnicodeString(const char* narrow); // NOLINT(google-explicit-constructor): literals convert
    // The text of `bytes` bytes of narrow text, NUL bytes included.
    OXEUnicodeString(const char* narrow, std::size_t bytes);
    // The text of narrow text.
    explicit OXEUnicodeString(const std::string& narrow)
        : OXEUnicodeString(narrow.data(), narrow.size()) {}

    OXEUnicodeString(const OXEUnicodeString& other);
    OXEUnicodeString(OXEUnicodeString&& other) noexcept = default;
    OXEUnicodeString& operator=(const OXEUnicodeString& other);
    OXEUnicodeString& operator=(OXEUnicodeString&& other) noexcept = default;
    ~OXEUnicodeString() = default;

    // Appends `other` in place and returns this string.
    OXEUnicodeString& Append(const OXEUnicodeString& other);
    OXEUnicodeString& operator+=(const OXEUnicodeString& other) { return Append(other); }
    // This string followed by `other`; both operands stay as they are.
    OXEUnicodeString operator+(const OXEUnicodeString& other) const;
    OXEUnicodeString operator+(const char* narrow) const;

    // Replaces the content by `number` written with `format`; only "%d" is supported
    // (decimal, a "-" for a negative value). Returns 0, or a negative status for another format.
    long BuildFromNum(int number, const char* format);

    // Number of characters (code points).
    int GetLengthInChar() const;
    // Number of bytes of the CastToCharPtr text.
    int GetLengthInByte() const { return static_cast<int>(text_.size()); }

    // The UTF-8 bytes of the text, NUL-terminated; valid while the string lives unchanged.
    const char* CastToCharPtr() const { return text_.data(); }
    // The narrow form: the bytes the string was built from when they were not UTF-8, else the
    // UTF-8 text. Valid while the string lives unchanged.
    const char* ConvertToChar() const { return narrow_ ? narrow_->c_str() : text_.data(); }

    // 1 when both strings hold the same text (exact, case-sensitive), 0 when they differ.
    int Compare(const OXEUnicodeString& other) const { return View() == other.View() ? 1 : 0; }

    // The `length` characters from 0-based `start`, cut to stay inside the string: a start below
    // 0 counts as 0, a range past the end stops there, a length below 1 gives the empty string.
    OXEUnicodeString SubString(int start, int length) const;

    // 0-based character position of an occurrence of `text` that starts at `start` or later;
    // OXESearchForward gives the first such occurrence, OXESearchBackward the last. -1 when none.
    int SearchSubString(const OXEUnicodeString& text, int start, OXESearchMode mode) const;

    // Replaces every occurrence of `what` by `with`, left to right, in place.
    // An empty `what` changes nothing.
    void ReplaceAll(const OXEUnicodeString& what, const OXEUnicodeString& with);

    // Turns the letters A to Z into a to z in place; other characters stay.
    void ToLower();

    // The UTF-8 bytes, for the library's own fast paths (writer, digest, listing).
    std::string_view View() const { return text_.view(); }
    // The bytes of the narrow form (see ConvertToChar).
    std::string_view NarrowView() const { return narrow_ ? std::string_view(*narrow_) : View(); }
    bool IsEmpty() const { return text_.empty(); }

    friend bool operator==(const OXEUnicodeString& a, const OXEUnicodeString& b) {
        return a.View() == b.View();
    }

private:
    void Assign(std::string_view narrow);
    // Byte offset of the character at 0-based position `chars` (clamped to the end).
    std::size_t ByteOffset(std::size_t fromByte, std::size_t chars) const;

    talvxml::detail::CompactBytes text_;  // the text, always valid UTF-8
    std::unique_ptr<std::string> narrow_; // the original bytes, only when they differ from text_
};

namespace talvxml {
// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
TALVXML_API bool IsValidUtf8(std::string_view bytes);
// Appends the Windows-1252 reading of `bytes` to `out` as UTF-8; a byte that Windows-1252 leaves
// undefined becomes the code point of the same number.
TALVXML_API void AppendWindows1252AsUtf8(std::string_view bytes, std::string& out);
} // namespace talvxml
