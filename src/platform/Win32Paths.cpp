// UTF-16 and UTF-8 for Windows names, and the extended-length form of a path for Win32 calls.
#include "Win32Paths.h"

#include <windows.h>

#include <vector>

#include "ExtendedPath.h"
#include "OXEUnicodeString.h"
#include "Utf8.h"

namespace talvxml::win32 {

namespace {

void AppendUtf16(char32_t c, std::wstring& out) {
    if (c < 0x10000) {
        out += static_cast<wchar_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    }
}

// Decodes UTF-8 in which surrogate code points may stand into `out` (only checks it when `out`
// is null); false when `narrow` is not that.
bool DecodeUtf8(std::string_view narrow, std::wstring* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(narrow.data());
    const std::size_t n = narrow.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        std::size_t extra;
        char32_t c;
        if (b < 0x80) {
            extra = 0;
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            c = b & 0x07;
        } else {
            return false;
        }
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // No overlong forms, nothing above U+10FFFF.
        if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF))) {
            return false;
        }
        if (out != nullptr) AppendUtf16(c, *out);
        i += extra + 1;
    }
    return true;
}

// GetFullPathNameW of a short base ("." for the current folder, "X:" for the current folder of
// drive X); the names of a path itself never go through it, so that it cannot turn "CON" into a
// device or drop a final "." or blank.
std::wstring FullPathOf(const wchar_t* base) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD size =
            GetFullPathNameW(base, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (size == 0) return {};
        if (size < buffer.size()) return std::wstring(buffer.data(), size);
        buffer.resize(size + 1);
    }
}

// The current folders of this process, asked for only when a relative path needs them.
const CurrentFolders& ProcessFolders() {
    static const CurrentFolders folders{
        [] { return NarrowFromWide(FullPathOf(L".")); },
        [](char drive) {
            const wchar_t name[] = {static_cast<wchar_t>(drive), L':', L'\0'};
            return NarrowFromWide(FullPathOf(name));
        }};
    return folders;
}

} // namespace

std::string NarrowFromWide(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char16_t>(wide[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
            const char32_t low = static_cast<char16_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        utf8::Append(c, out); // an unpaired surrogate gets its three-byte form
    }
    return out;
}

std::wstring WideFromNarrow(std::string_view narrow) {
    std::wstring wide;
    wide.reserve(narrow.size());
    if (DecodeUtf8(narrow, &wide)) return wide;
    std::string utf8;
    talvxml::AppendWindows1252AsUtf8(narrow, utf8);
    wide.clear();
    DecodeUtf8(utf8, &wide);
    return wide;
}

std::wstring ExtendedPath(std::string_view narrow) {
    // The form is made of UTF-8 text: bytes that are not UTF-8 are read as Windows-1252 first.
    std::string converted;
    if (!DecodeUtf8(narrow, nullptr)) {
        talvxml::AppendWindows1252AsUtf8(narrow, converted);
        narrow = converted;
    }
    std::wstring wide;
    DecodeUtf8(ExtendedForm(narrow, ProcessFolders()), &wide);
    return wide;
}

} // namespace talvxml::win32
