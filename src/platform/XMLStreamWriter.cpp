// The streaming XML writer. Escaping scans runs of plain bytes and copies each run at once.
#include "XMLStreamWriter.h"

#include <array>
#include <cstring>

#include "OXEStatus.h"

namespace {

enum ByteKind : std::uint8_t {
    kPlain = 0,     // copied as it is
    kEscape = 1,    // written as an entity or character reference
    kInvalid = 2,   // a C0 control XML 1.0 cannot carry: becomes U+FFFD
    kMaybeNonChar = 3, // 0xEF: the lead byte of U+FFFE and U+FFFF
};

constexpr std::array<std::uint8_t, 256> MakeTable(bool attribute) {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < 0x20; ++c) table[c] = kInvalid;
    table['\n'] = attribute ? kEscape : kPlain;
    table['\t'] = attribute ? kEscape : kPlain;
    table['\r'] = kEscape;
    table['&'] = kEscape;
    table['<'] = kEscape;
    table['>'] = attribute ? kPlain : kEscape;
    table['"'] = attribute ? kEscape : kPlain;
    table[0xEF] = kMaybeNonChar;
    return table;
}

constexpr auto kTextTable = MakeTable(false);
constexpr auto kAttributeTable = MakeTable(true);
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

std::string_view Reference(unsigned char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return kReplacement;
    }
}

constexpr std::uint8_t kHasChildren = 1;
constexpr std::uint8_t kHasText = 2;

// True when code point `c` may stand in an XML 1.0 name (first: at its start).
bool IsNameChar(char32_t c, bool first) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':') return true;
    const bool start = (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
                       (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
                       (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
                       (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
                       (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
                       (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
    if (start) return true;
    if (first) return false;
    return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Appends `name` (valid UTF-8) as it can stand in a tag: each character that a name cannot
// hold there becomes "_", and an empty name is "_".
void AppendValidName(std::string_view name, std::string& out) {
    if (name.empty()) out += '_';
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = s[i] < 0x80 ? 1 : s[i] < 0xE0 ? 2 : s[i] < 0xF0 ? 3 : 4;
        if (length > name.size() - i) length = name.size() - i;
        char32_t c = length == 1 ? s[i] : s[i] & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (s[i + k] & 0x3F);
        if (IsNameChar(c, i == 0)) {
            out.append(name.data() + i, length);
        } else {
            out += '_';
        }
        i += length;
    }
}

// Plain bytes from a caller that has no platform string: made valid UTF-8 first.
std::string_view ValidUtf8(std::string_view bytes, std::string& scratch) {
    if (talvxml::IsValidUtf8(bytes)) return bytes;
    scratch.clear();
    talvxml::AppendWindows1252AsUtf8(bytes, scratch);
    return scratch;
}

} // namespace

XMLStreamWriter::XMLStreamWriter(XMLSink& sink, std::size_t bufferSize)
    : sink_(sink), buffer_(bufferSize < 256 ? 256 : bufferSize) {
    Put(std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

void XMLStreamWriter::Flush() {
    if (used_ > 0 && sinkStatus_ >= 0) {
        const long status = sink_.Write(buffer_.data(), used_);
        if (status < 0) sinkStatus_ = status;
    }
    used_ = 0;
}

void XMLStreamWriter::Put(const char* data, std::size_t size) {
    if (size > buffer_.size() - used_) {
        Flush();
        if (size >= buffer_.size()) {
            if (sinkStatus_ >= 0) {
                const long status = sink_.Write(data, size);
                if (status < 0) sinkStatus_ = status;
            }
            return;
        }
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
}

void XMLStreamWriter::NewLineAndIndent(std::size_t depth) {
    static constexpr char blanks[] = "\n                                                                ";
    std::size_t width = 2 * depth;
    Put(blanks, 1 + (width < 64 ? width : 64));
    for (width = width < 64 ? 0 : width - 64; width > 0;) {
        const std::size_t chunk = width < 64 ? width : 64;
        Put(blanks + 1, chunk);
        width -= chunk;
    }
}

void XMLStreamWriter::AppendName(std::string_view name) {
    const std::size_t from = openNames_.size();
    AppendValidName(name, openNames_);
    Put(openNames_.data() + from, openNames_.size() - from);
}

void XMLStreamWriter::AppendEscaped(std::string_view text, bool attribute) {
    const auto& table = attribute ? kAttributeTable : kTextTable;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t run = 0;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t kind = table[s[i]];
        if (kind == kPlain) {
            ++i;
            continue;
        }
        if (kind == kMaybeNonChar) {
            if (i + 2 < n && s[i + 1] == 0xBF && (s[i + 2] == 0xBE || s[i + 2] == 0xBF)) {
                Put(text.data() + run, i - run);
                Put(kReplacement);
                i += 3;
                run = i;
            } else {
                ++i;
            }
            continue;
        }
        Put(text.data() + run, i - run);
        Put(Reference(s[i]));
        ++i;
        run = i;
    }
    Put(text.data() + run, n - run);
}

void XMLStreamWriter::CloseStartTag() {
    if (startTagOpen_) {
        Put('>');
        startTagOpen_ = false;
    }
}

long XMLStreamWriter::StartElement(const OXEUnicodeString& name, const OXEUnicodeString&,
                                   const OXEUnicodeString&) {
    return StartElement(name.View());
}

long XMLStreamWriter::StartElement(std::string_view name) {
    if (ignoredDepth_ > 0 || rootClosed_) {
        ++ignoredDepth_; // a second root element would not be well-formed
        usageStatus_ = OXE_E_WRITER_USAGE;
        return OXE_E_WRITER_USAGE;
    }
    CloseStartTag();
    if (!openFlags_.empty()) {
        std::uint8_t& parent = openFlags_.back();
        parent |= kHasChildren;
        if ((parent & kHasText) == 0) NewLineAndIndent(openFlags_.size());
    } else {
        Put('\n');
    }
    Put('<');
    openStarts_.push_back(static_cast<std::uint32_t>(openNames_.size()));
    openFlags_.push_back(0);
    AppendName(name);
    startTagOpen_ = true;
    tagAttributes_.clear();
    return sinkStatus_;
}

long XMLStreamWriter::AddAttribute(const OXEUnicodeString& name, const OXEUnicodeString& value,
                                   const OXEUnicodeString&, const OXEUnicodeString&) {
    return AddAttributeUtf8(name.View(), value.View());
}

long XMLStreamWriter::AddAttribute(std::string_view name, std::string_view value) {
    std::string nameScratch, valueScratch;
    return AddAttributeUtf8(ValidUtf8(name, nameScratch), ValidUtf8(value, valueScratch));
}

long XMLStreamWriter::AddAttributeUtf8(std::string_view name, std::string_view value) {
    if (ignoredDepth_ > 0) return OXE_E_WRITER_USAGE;
    if (!startTagOpen_) {
        usageStatus_ = OXE_E_WRITER_USAGE; // after content, an attribute has no place
        return OXE_E_WRITER_USAGE;
    }
    // The name as it will be written, to catch a second attribute of the same name.
    std::string written;
    written.reserve(name.size() + 1);
    AppendValidName(name, written);
    for (std::size_t at = 0; at < tagAttributes_.size();) {
        const std::size_t end = tagAttributes_.find('\0', at);
        if (std::string_view(tagAttributes_).substr(at, end - at) == written) {
            usageStatus_ = OXE_E_WRITER_USAGE;
            return OXE_E_WRITER_USAGE;
        }
        at = end + 1;
    }
    tagAttributes_ += written;
    tagAttributes_ += '\0';
    Put(' ');
    Put(written);
    Put("=\"", 2);
    AppendEscaped(value, true);
    Put('"');
    return sinkStatus_;
}

long XMLStreamWriter::WriteText(const OXEUnicodeString& text) { return WriteTextUtf8(text.View()); }

long XMLStreamWriter::WriteText(std::string_view text) {
    std::string scratch;
    return WriteTextUtf8(ValidUtf8(text, scratch));
}

long XMLStreamWriter::WriteTextUtf8(std::string_view text) {
    if (ignoredDepth_ > 0) return OXE_E_WRITER_USAGE;
    if (openFlags_.empty()) {
        usageStatus_ = OXE_E_WRITER_USAGE; // text outside the root element
        return OXE_E_WRITER_USAGE;
    }
    if (text.empty()) return sinkStatus_;
    CloseStartTag();
    openFlags_.back() |= kHasText;
    AppendEscaped(text, false);
    return sinkStatus_;
}

long XMLStreamWriter::EndElement() {
    if (ignoredDepth_ > 0) {
        --ignoredDepth_;
        return OXE_E_WRITER_USAGE;
    }
    if (openFlags_.empty()) {
        usageStatus_ = OXE_E_WRITER_USAGE;
        return OXE_E_WRITER_USAGE;
    }
    const std::uint8_t flags = openFlags_.back();
    const std::uint32_t start = openStarts_.back();
    if (startTagOpen_) {
        Put("/>", 2);
        startTagOpen_ = false;
    } else {
        if (flags == kHasChildren) NewLineAndIndent(openFlags_.size() - 1);
        Put("</", 2);
        Put(openNames_.data() + start, openNames_.size() - start);
        Put('>');
    }
    openNames_.resize(start);
    openStarts_.pop_back();
    openFlags_.pop_back();
    if (openFlags_.empty()) rootClosed_ = true;
    return sinkStatus_;
}

long XMLStreamWriter::Finish() {
    if (!openFlags_.empty() || ignoredDepth_ > 0) {
        Flush();
        return OXE_E_INCOMPLETE_DOCUMENT;
    }
    Put('\n');
    Flush();
    if (sinkStatus_ < 0) return sinkStatus_;
    if (!rootClosed_) return OXE_E_INCOMPLETE_DOCUMENT; // no root element: not a document
    return usageStatus_;
}
