// The platform string on UTF-8 storage, with a Windows-1252 reading of bytes that are not UTF-8.
#include "OXEUnicodeString.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "StringStorage.h"
#include "Utf8.h"

using talvxml::detail::StringAccess;
using talvxml::detail::StringBody;
using talvxml::detail::StringStorage;

namespace {

// Keeps each string as UTF-8 text and, when the input was not valid UTF-8, also a heap copy of the
// bytes it came from. Both live in a StringBody built inside the object's own storage, which the
// methods reach through BodyOf. A null narrow pointer means that the text serves as the narrow
// form too. Code that changes the text must therefore extend, replace or drop the narrow bytes in
// the same call, or ConvertToChar would return stale ones.
StringBody& BodyOf(OXEUnicodeString& s) {
    return StringAccess::Body(s);
}
const StringBody& BodyOf(const OXEUnicodeString& s) {
    return StringAccess::Body(s);
}

// Frees nothing, so it suits only a body that is new or whose contents another body has just taken
// over.
void InitEmpty(StringBody& body) {
    body.text.Init();
    body.narrow = nullptr;
}

// Into `body`, which holds nothing: a copy of `other`, its narrow form included.
void InitCopy(StringBody& body, const StringBody& other) {
    body.narrow = nullptr;
    body.text.InitCopy(other.text);
    if (other.narrow != nullptr) body.narrow = new std::string(*other.narrow);
}

// Leaves the body's pointers stale: the caller must overwrite the body at once or be ending its
// life.
void Release(StringBody& body) {
    body.text.Release();
    delete body.narrow;
}

// The new copy is allocated before the old one is deleted, so a failed allocation leaves the
// body's narrow form intact.
void SetNarrow(StringBody& body, std::string narrow) {
    auto* kept = new std::string(std::move(narrow));
    delete body.narrow;
    body.narrow = kept;
}

void ForgetNarrow(StringBody& body) {
    delete body.narrow;
    body.narrow = nullptr;
}

// Reads narrow text into `body`: UTF-8 as it is, anything else as Windows-1252 that remembers
// its bytes.
void Assign(StringBody& body, std::string_view narrow) {
    // The old bytes go first, so `narrow` must not be a view of this body's own narrow form.
    ForgetNarrow(body);
    if (talvxml::IsValidUtf8(narrow)) {
        body.text.Assign(narrow.data(), narrow.size());
    } else {
        std::string text;
        talvxml::AppendWindows1252AsUtf8(narrow, text);
        body.text.Assign(text.data(), text.size());
        SetNarrow(body, std::string(narrow));
    }
}

// Byte offset of the character `chars` characters after byte `from` (clamped to the end).
std::size_t ByteOffset(const StringStorage& text, std::size_t from, std::size_t chars) {
    // In ASCII text a character is one byte. Capping `chars` at the size first keeps the sum from
    // wrapping: size 5, from 2, chars 10 gives min(2 + 5, 5) = 5.
    if (text.IsAscii()) return std::min(from + std::min(chars, text.size()), text.size());
    return talvxml::utf8::ByteOffset(text.view(), from, chars);
}

} // namespace

OXEUnicodeString::OXEUnicodeString() noexcept {
    InitEmpty(*new (storage_) StringBody);
}

OXEUnicodeString::OXEUnicodeString(const char* narrow) : OXEUnicodeString() {
    if (narrow != nullptr) Assign(BodyOf(*this), std::string_view(narrow));
}

OXEUnicodeString::OXEUnicodeString(const char* narrow, std::size_t bytes) : OXEUnicodeString() {
    if (narrow != nullptr) Assign(BodyOf(*this), std::string_view(narrow, bytes));
}

OXEUnicodeString::OXEUnicodeString(const OXEUnicodeString& other) {
    InitCopy(*new (storage_) StringBody, BodyOf(other));
}

OXEUnicodeString::OXEUnicodeString(OXEUnicodeString&& other) noexcept {
    // The body is copied member by member and the source then emptied without a release, so the
    // heap memory has one owner again.
    StringBody& body = *new (storage_) StringBody(BodyOf(other));
    InitEmpty(BodyOf(other));
    // Borrowed bytes stay with their owner, which may go before this string does.
    body.text.Own();
}

OXEUnicodeString& OXEUnicodeString::operator=(const OXEUnicodeString& other) {
    if (this != &other) {
        // The copy is complete before the old contents are released, so a failed allocation leaves
        // this string unchanged. Its pointers then pass to this string, and `copy` must not be
        // released.
        StringBody copy;
        InitCopy(copy, BodyOf(other));
        Release(BodyOf(*this));
        BodyOf(*this) = copy;
    }
    return *this;
}

OXEUnicodeString& OXEUnicodeString::operator=(OXEUnicodeString&& other) noexcept {
    // Without this test a self-move would release the very contents it is about to take.
    if (this != &other) {
        StringBody& body = BodyOf(*this);
        Release(body);
        body = BodyOf(other);
        InitEmpty(BodyOf(other));
        body.text.Own();
    }
    return *this;
}

OXEUnicodeString::~OXEUnicodeString() {
    Release(BodyOf(*this));
}

OXEUnicodeString& OXEUnicodeString::Append(const OXEUnicodeString& other) {
    StringBody& body = BodyOf(*this);
    const StringBody& tail = BodyOf(other);
    if (body.narrow != nullptr || tail.narrow != nullptr) {
        // Keep the narrow form of the whole: this string's bytes, then the other's.
        std::string joined(NarrowView());
        joined += other.NarrowView();
        SetNarrow(body, std::move(joined));
    }
    // The text grows only after the narrow form is joined, because a string without kept bytes
    // supplies its text for that. Byte E9 plus "a" gives text C3 A9 61 and narrow form E9 61.
    body.text.Append(tail.text.data(), tail.text.size());
    return *this;
}

OXEUnicodeString OXEUnicodeString::operator+(const OXEUnicodeString& other) const {
    OXEUnicodeString result(*this);
    result.Append(other);
    return result;
}

OXEUnicodeString OXEUnicodeString::operator+(const char* narrow) const {
    return *this + OXEUnicodeString(narrow);
}

long OXEUnicodeString::BuildFromNum(int number, const char* format) {
    // Any format but "%d" is refused before the string is touched, so it keeps its old value.
    if (format == nullptr || std::strcmp(format, "%d") != 0) return -7; // OXE_E_UNSUPPORTED
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
    (void)ec; // an int always fits in 16 characters
    StringBody& body = BodyOf(*this);
    // to_chars writes no NUL, so the length comes from `end`.
    body.text.Assign(digits, static_cast<std::size_t>(end - digits));
    ForgetNarrow(body);
    return 0;
}

int OXEUnicodeString::GetLengthInChar() const {
    return static_cast<int>(BodyOf(*this).text.CharCount());
}

// Counts the UTF-8 bytes, not the narrow ones: a string read from the single byte E9 has length 2
// here and 1 in GetLengthInChar.
int OXEUnicodeString::GetLengthInByte() const {
    return static_cast<int>(BodyOf(*this).text.size());
}

const char* OXEUnicodeString::CastToCharPtr() const {
    return BodyOf(*this).text.data();
}

// Gives back the bytes the string was read from where they were kept, so byte E9 comes out as E9,
// while CastToCharPtr gives C3 A9. The pointer belongs to the string and does not outlive a change
// to it.
const char* OXEUnicodeString::ConvertToChar() const {
    const StringBody& body = BodyOf(*this);
    return body.narrow != nullptr ? body.narrow->c_str() : body.text.data();
}

std::string_view OXEUnicodeString::View() const {
    return BodyOf(*this).text.view();
}

std::string_view OXEUnicodeString::NarrowView() const {
    return talvxml::detail::NarrowBytes(*this);
}

bool OXEUnicodeString::IsEmpty() const {
    return BodyOf(*this).text.empty();
}

// Returns 1 for equal and 0 for different, the reverse of strcmp's zero for equal. Only the text
// counts: strings read from E9 and from C3 A9 are equal.
int OXEUnicodeString::Compare(const OXEUnicodeString& other) const {
    return View() == other.View() ? 1 : 0;
}

// Positions count characters from 0. A negative start counts as 0, and a range past the end is cut
// short. For "héllo", start 1 and length 2 give bytes 1 to 4, "él". The result carries no narrow
// form, even if this string has one.
OXEUnicodeString OXEUnicodeString::SubString(int start, int length) const {
    OXEUnicodeString result;
    if (length < 1) return result;
    const StringStorage& text = BodyOf(*this).text;
    const std::size_t from = ByteOffset(text, 0, static_cast<std::size_t>(std::max(start, 0)));
    const std::size_t to = ByteOffset(text, from, static_cast<std::size_t>(length));
    BodyOf(result).text.Assign(text.data() + from, to - from);
    return result;
}

// The result is a character index from the beginning of the string, not from `start`, or -1. An
// empty needle is found at the clamped start going forward and at the end going backward.
int OXEUnicodeString::SearchSubString(const OXEUnicodeString& text, int start,
                                      OXESearchMode mode) const {
    const std::string_view needle = text.View();
    const StringStorage& bytes = BodyOf(*this).text;
    const std::string_view haystack = bytes.view();
    const std::size_t from = ByteOffset(bytes, 0, static_cast<std::size_t>(std::max(start, 0)));
    // The first test guards the subtraction in the second, which is unsigned and would wrap.
    if (from > haystack.size() || needle.size() > haystack.size() - from) return -1;
    std::size_t found;
    // One character of one byte (a "." before an extension) is looked for as a byte: the text's
    // bytes once, not a comparison at every place.
    const bool oneByte = needle.size() == 1;
    // Backward still treats `start` as the lower bound: in "a.b.c" the last "." is at 3, so start
    // 2 finds it and start 4 gives -1.
    if (mode == OXESearchBackward) {
        found = oneByte ? haystack.rfind(needle[0]) : haystack.rfind(needle);
        if (found != std::string_view::npos && found < from) found = std::string_view::npos;
    } else {
        found = oneByte ? haystack.find(needle[0], from) : haystack.find(needle, from);
    }
    if (found == std::string_view::npos) return -1;
    if (bytes.IsAscii()) return static_cast<int>(found);
    // The match is a byte offset and callers count characters: in "é.x" the "." is at byte 2 but
    // character 1.
    return static_cast<int>(talvxml::utf8::CountChars(haystack.substr(0, found)));
}

void OXEUnicodeString::ReplaceAll(const OXEUnicodeString& what, const OXEUnicodeString& with) {
    const std::string_view from = what.View();
    const std::string_view text = View();
    // An empty `what` would match at the same place again and again, and the loop would not end.
    if (from.empty()) return;
    std::size_t pos = text.find(from);
    if (pos == std::string_view::npos) return;
    // The result is built apart because `text`, and perhaps `from` and `replacement`, view this
    // string's bytes until the last append.
    OXEUnicodeString out; // a short result needs no heap at all
    StringStorage& bytes = BodyOf(out).text;
    const std::string_view replacement = with.View();
    std::size_t last = 0;
    while (pos != std::string_view::npos) {
        bytes.Append(text.data() + last, pos - last);
        bytes.Append(replacement.data(), replacement.size());
        // The search resumes after the match in the old text, so replacements are not searched
        // again: "aaa" with "aa" to "b" gives "ba".
        last = pos + from.size();
        pos = text.find(from, last);
    }
    bytes.Append(text.data() + last, text.size() - last);
    *this = std::move(out);
}

void OXEUnicodeString::ToLower() {
    StringBody& body = BodyOf(*this);
    char* bytes = body.text.MutableData();
    for (std::size_t i = 0, n = body.text.size(); i < n; ++i) {
        // Only ASCII letters change. The bytes of longer UTF-8 characters are all 0x80 or above,
        // so they never match and the length stays the same.
        if (bytes[i] >= 'A' && bytes[i] <= 'Z') bytes[i] = static_cast<char>(bytes[i] - 'A' + 'a');
    }
    // The kept bytes still hold the old capitals, so they are dropped and ConvertToChar gives the
    // UTF-8 text from here on.
    ForgetNarrow(body);
}
