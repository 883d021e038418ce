// The platform string: Unicode text with value semantics, counted in characters (code points).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Export.h"

// How SearchSubString looks for its text.
enum OXESearchMode {
    OXESearchForward = 0,  // the first occurrence at or after the start position
    OXESearchBackward = 1, // the last occurrence at or after the start position
};

namespace talvxml::detail {
struct StringAccess;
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
    OXEUnicodeString() noexcept;
    // The text of NUL-terminated narrow text; a null pointer gives the empty string.
    OXEUnicodeString(const char* narrow); // NOLINT(google-explicit-constructor): literals convert
    // The text of `bytes` bytes of narrow text, NUL bytes included.
    OXEUnicodeString(const char* narrow, std::size_t bytes);
    // The text of narrow text.
    explicit OXEUnicodeString(const std::string& narrow)
        : OXEUnicodeString(narrow.data(), narrow.size()) {}

    OXEUnicodeString(const OXEUnicodeString& other);
    OXEUnicodeString(OXEUnicodeString&& other) noexcept;
    OXEUnicodeString& operator=(const OXEUnicodeString& other);
    OXEUnicodeString& operator=(OXEUnicodeString&& other) noexcept;
    ~OXEUnicodeString();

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
    int GetLengthInByte() const;

    // The UTF-8 bytes of the text, NUL-terminated; valid while the string lives unchanged.
    const char* CastToCharPtr() const;
    // The narrow form: the bytes the string was built from when they were not UTF-8, else the
    // UTF-8 text. Valid while the string lives unchanged.
    const char* ConvertToChar() const;

    // 1 when both strings hold the same text (exact, case-sensitive), 0 when they differ.
    int Compare(const OXEUnicodeString& other) const;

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

    // The UTF-8 bytes (see CastToCharPtr), valid while the string lives unchanged.
    std::string_view View() const;
    // The bytes of the narrow form (see ConvertToChar).
    std::string_view NarrowView() const;
    bool IsEmpty() const;

    friend bool operator==(const OXEUnicodeString& a, const OXEUnicodeString& b) {
        return a.Compare(b) != 0;
    }

private:
    friend struct talvxml::detail::StringAccess;
    // The text's bytes (in the object itself when they are few) and the narrow form, laid out
    // as the library's own code sees fit; a host sees only the size.
    alignas(void*) unsigned char storage_[24 + sizeof(void*)];
};

namespace talvxml {
// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
TALVXML_API bool IsValidUtf8(std::string_view bytes);
// Appends the Windows-1252 reading of `bytes` to `out` as UTF-8; a byte that Windows-1252 leaves
// undefined becomes the code point of the same number.
TALVXML_API void AppendWindows1252AsUtf8(std::string_view bytes, std::string& out);
} // namespace talvxml
