// UTF-16 and UTF-8 for Windows names, and the extended-length form of a path.
#include "Win32Paths.h"

#include <windows.h>

#include <vector>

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

// Decodes UTF-8 in which surrogate code points may stand; false when `narrow` is not that.
bool DecodeUtf8(std::string_view narrow, std::wstring& out) {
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
        AppendUtf16(c, out);
        i += extra + 1;
    }
    return true;
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// GetFullPathNameW of a short base ("." for the current folder, "X:" for the current folder of
// drive X, "\" for the root of the current drive); the names of the path itself never go
// through it, so that it cannot turn "CON" into a device or drop a final "." or blank.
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
    if (DecodeUtf8(narrow, wide)) return wide;
    std::string utf8;
    talvxml::AppendWindows1252AsUtf8(narrow, utf8);
    wide.clear();
    DecodeUtf8(utf8, wide);
    return wide;
}

std::wstring ExtendedPath(std::string_view narrow) {
    std::wstring path = WideFromNarrow(narrow);
    if (path.empty() || StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\") ||
        StartsWith(path, L"\\??\\")) {
        return path;
    }
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }

    // The root ("C:" or "UNC\server\share") and the names after it.
    std::wstring root;
    std::wstring rest;
    if (StartsWith(path, L"\\\\")) {
        const std::size_t server = path.find(L'\\', 2);
        const std::size_t share =
            server == std::wstring::npos ? server : path.find(L'\\', server + 1);
        root = L"UNC\\" + path.substr(2, share == std::wstring::npos ? share : share - 2);
        if (share != std::wstring::npos) rest = path.substr(share + 1);
    } else if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') {
        if (path.size() >= 3 && path[2] == L'\\') {
            root = path.substr(0, 2);
            rest = path.substr(3);
        } else {
            const wchar_t drive[] = {path[0], L':', L'\0'};
            const std::wstring base = FullPathOf(drive);
            return base.empty() ? path
                                : ExtendedPath(NarrowFromWide(base + L"\\" + path.substr(2)));
        }
    } else {
        const std::wstring base = FullPathOf(path[0] == L'\\' ? L"\\" : L".");
        if (base.empty()) return path;
        return ExtendedPath(NarrowFromWide(base + L"\\" + path));
    }

    // "." and empty names go, ".." takes the name before it away (never the root).
    std::vector<std::wstring_view> names;
    const std::wstring_view all(rest);
    for (std::size_t from = 0; from <= all.size();) {
        std::size_t to = all.find(L'\\', from);
        if (to == std::wstring_view::npos) to = all.size();
        const std::wstring_view name = all.substr(from, to - from);
        if (name == L"..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != L".") {
            names.push_back(name);
        }
        from = to + 1;
    }
    std::wstring result = L"\\\\?\\" + root;
    if (names.empty()) return result + L"\\";
    for (const std::wstring_view name : names) {
        result += L'\\';
        result += name;
    }
    return result;
}

} // namespace talvxml::win32
