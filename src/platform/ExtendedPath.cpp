// The extended form of a Windows path, as text: its root, then its names resolved.
#include "ExtendedPath.h"

#include <vector>

namespace talvxml::win32 {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "C:" at the start of `path`.
bool StartsWithDrive(std::string_view path) {
    return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':';
}

// "\\?\" or "\\.\", with either separator.
bool StartsWithDevicePrefix(std::string_view path) {
    return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
           (path[2] == '?' || path[2] == '.') && IsSeparator(path[3]);
}

bool StartsWithUncWord(std::string_view path) {
    if (path.size() < 3 || (path.size() > 3 && !IsSeparator(path[3]))) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if ((path[i] & ~0x20) != "UNC"[i]) return false;
    }
    return true;
}

// The part of `text` up to its first separator.
std::string_view FirstName(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    return text.substr(0, end);
}

// An absolute path: the root as it is written out, and the names after it.
struct Parts {
    std::string root;                    // "\\?\C:", "\\?\UNC\server\share", "\\.\NUL"
    bool rootIsFolder = true;            // a drive's or share's root ends in "\" without names
    bool separatorAfterRoot = false;     // a device root written with a separator after it
    std::vector<std::string_view> names; // into the text the parts were made of
};

// Adds the names of `text` to `names` as Windows resolves them: "." and empty names go, ".."
// takes the name before it away, never the root.
void AddResolved(std::string_view text, std::vector<std::string_view>& names) {
    while (!text.empty()) {
        const std::string_view name = FirstName(text);
        text.remove_prefix(name.size());
        if (!text.empty()) text.remove_prefix(1);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
    }
}

// "server\share\rest" after "\\" or "\\?\UNC\".
Parts ShareParts(std::string_view text) {
    Parts parts;
    const std::string_view server = FirstName(text);
    text.remove_prefix(server.size());
    while (!text.empty() && IsSeparator(text.front())) text.remove_prefix(1);
    const std::string_view share = FirstName(text);
    text.remove_prefix(share.size());
    parts.root = "\\\\?\\UNC\\";
    parts.root += server;
    if (!share.empty()) {
        parts.root += '\\';
        parts.root += share;
    }
    AddResolved(text, parts.names);
    return parts;
}

Parts DriveParts(std::string_view text) {
    Parts parts;
    parts.root = "\\\\?\\";
    parts.root += text.substr(0, 2);
    AddResolved(text.substr(2), parts.names);
    return parts;
}

// The parts of an absolute path; false for a path relative to the current folder, to the
// current folder of a drive, or to the current drive's root.
bool SplitAbsolute(std::string_view path, Parts& parts) {
    if (StartsWithDevicePrefix(path)) {
        const char kind = path[2];
        const std::string_view rest = path.substr(4);
        if (StartsWithUncWord(rest)) {
            parts = ShareParts(rest.substr(rest.size() > 3 ? 4 : 3));
        } else if (StartsWithDrive(rest) && (rest.size() == 2 || IsSeparator(rest[2]))) {
            parts = DriveParts(rest);
        } else {
            // A device or a volume: its first name is the root, kept with its prefix.
            const std::string_view device = FirstName(rest);
            parts.root = std::string("\\\\") + kind + "\\";
            parts.root += device;
            parts.rootIsFolder = false;
            parts.separatorAfterRoot = device.size() < rest.size() && IsSeparator(rest.back());
            AddResolved(rest.substr(device.size()), parts.names);
        }
        return true;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        parts = ShareParts(path.substr(2));
        return true;
    }
    if (StartsWithDrive(path) && path.size() >= 3 && IsSeparator(path[2])) {
        parts = DriveParts(path);
        return true;
    }
    return false;
}

std::string Joined(const Parts& parts) {
    std::string path = parts.root;
    if (parts.names.empty()) {
        if (parts.rootIsFolder || parts.separatorAfterRoot) path += '\\';
        return path;
    }
    for (const std::string_view name : parts.names) {
        path += '\\';
        path += name;
    }
    return path;
}

// `path` with "\" for "/" only: what is left to do when no absolute folder is known to resolve a
// relative path against (the system then makes of it what it makes).
std::string WithBackslashes(std::string_view path) {
    std::string text(path);
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

} // namespace

std::string ExtendedForm(std::string_view path, const CurrentFolders& folders) {
    if (path.empty()) return {};
    if (path.starts_with("\\??\\")) return std::string(path);
    Parts parts;
    if (SplitAbsolute(path, parts)) return Joined(parts);

    // Relative: to a drive's current folder ("C:rel", "C:"), to the root of the current drive
    // or share ("\rel"), or to the current folder ("rel").
    const bool driveRelative = StartsWithDrive(path);
    std::string base;
    if (driveRelative) {
        if (folders.ofDrive) base = folders.ofDrive(path[0]);
    } else if (folders.current) {
        base = folders.current();
    }
    if (!SplitAbsolute(base, parts)) return WithBackslashes(path);
    if (driveRelative) {
        path.remove_prefix(2);
    } else if (IsSeparator(path[0])) {
        parts.names.clear();
    }
    AddResolved(path, parts.names);
    return Joined(parts);
}

std::string ExtendedParent(std::string_view extended) {
    Parts parts;
    if (!SplitAbsolute(extended, parts) || parts.names.empty()) return {};
    parts.names.pop_back();
    parts.separatorAfterRoot = false;
    return Joined(parts);
}

} // namespace talvxml::win32
