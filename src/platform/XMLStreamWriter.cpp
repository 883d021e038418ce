// The streaming XML writer. Escaping scans runs of plain bytes and copies each run at once.
#include "XMLStreamWriter.h"

#include <algorithm>
#include <cstring>

#include "FormatNames.h"
#include "OXEStatus.h"
#include "StringStorage.h"
#include "Utf8.h"
#include "XMLPlainBytes.h"
#include "XmlCharacters.h"

// The operations on UTF-8 bytes are written once and inlined into their two callers (the
// platform-string one, which every element writer call reaches, and the plain-bytes one).
#if defined(__GNUC__)
#define TALVXML_INLINE_CORE [[gnu::always_inline]] inline
#else
#define TALVXML_INLINE_CORE inline
#endif

namespace {

using talvxml::xml::ByteContext;
using talvxml::xml::PlainPrefix;
using talvxml::xml::PlainPrefixScalar;

using talvxml::xml::kReplacement;
using talvxml::xml::Reference;

// True when code point `c` may stand in an XML 1.0 name (first: at its start).
constexpr bool IsNameChar(char32_t c, bool first) {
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

// True when `name` stands in a tag as it is: a non-empty ASCII name, the usual case.
bool IsPlainName(std::string_view name) {
    return !name.empty() && PlainPrefix(name, ByteContext::kName) == name.size();
}

// Appends `name` (valid UTF-8) as it can stand in a tag: each character that a name cannot
// hold there becomes "_", and an empty name is "_".
void AppendValidName(std::string_view name, std::string& out) {
    if (name.empty()) out += '_';
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = std::min(talvxml::utf8::SequenceLength(s[i]), name.size() - i);
        if (IsNameChar(talvxml::utf8::Decode(s + i, length), i == 0)) {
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
    : sink_(sink),
      capacity_(bufferSize < 256 ? 256 : bufferSize),
      buffer_(new char[capacity_ + kSlack]),
      names_(256) {
    Put(talvxml::format::kDeclaration);
}

void XMLStreamWriter::Flush() {
    if (used_ > 0 && sinkStatus_ >= 0) {
        const long status = sink_.Write(buffer_.get(), used_);
        if (status < 0) sinkStatus_ = status;
    }
    used_ = 0;
}

void XMLStreamWriter::PutSlow(const char* data, std::size_t size) {
    Flush();
    if (size >= capacity_) {
        if (sinkStatus_ >= 0) {
            const long status = sink_.Write(data, size);
            if (status < 0) sinkStatus_ = status;
        }
        return;
    }
    std::memcpy(buffer_.get(), data, size);
    used_ = size;
}

void XMLStreamWriter::PutNewLineAndIndent(std::size_t depth) {
    std::size_t width = 2 * depth;
    const std::size_t first = width < kIndentBlanks ? width : kIndentBlanks;
    Put(kNewLineAndBlanks, 1 + first);
    for (width -= first; width > 0;) {
        const std::size_t chunk = width < kIndentBlanks ? width : kIndentBlanks;
        Put(kNewLineAndBlanks + 1, chunk);
        width -= chunk;
    }
}

TALVXML_INLINE_CORE std::string_view XMLStreamWriter::WrittenName(std::string_view name) {
    return IsPlainName(name) ? name : RepairedName(name);
}

std::string_view XMLStreamWriter::RepairedName(std::string_view name) {
    nameScratch_.clear();
    AppendValidName(name, nameScratch_);
    return nameScratch_;
}

TALVXML_INLINE_CORE void XMLStreamWriter::AppendEscaped(std::string_view text, bool attribute) {
    // Most texts are plain: one look at all of them, then one copy.
    const std::size_t plain =
        PlainPrefix(text, attribute ? ByteContext::kAttributeValue : ByteContext::kText);
    if (plain == text.size()) {
        Put(text);
        return;
    }
    AppendEscapedFrom(text, attribute, plain);
}

void XMLStreamWriter::AppendEscapedFrom(std::string_view text, bool attribute, std::size_t plain) {
    const ByteContext context = attribute ? ByteContext::kAttributeValue : ByteContext::kText;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t run = 0;   // start of the plain bytes not yet copied
    std::size_t i = plain; // a byte that is not plain, or the end
    while (i < n) {
        if (s[i] == 0xEF) {
            // The lead byte of a character from U+F000 to U+FFFF: U+FFFE and U+FFFF, which XML
            // cannot carry, or another, which goes with the run.
            if (i + 2 < n && talvxml::IsUncarriable(talvxml::utf8::Decode(s + i, 3))) {
                Put(text.data() + run, i - run);
                Put(kReplacement);
                i += 3;
                run = i;
            } else {
                ++i;
            }
        } else {
            Put(text.data() + run, i - run);
            Put(Reference(s[i]));
            run = ++i;
        }
        // The plain bytes after it: where escapes are many, a few looked at one by one; a long
        // stretch with the vector scan.
        const std::size_t near = PlainPrefixScalar(text.substr(i, 16), context);
        i += near;
        if (near == 16) i += PlainPrefix(text.substr(i), context);
    }
    Put(text.data() + run, n - run);
}

TALVXML_INLINE_CORE long XMLStreamWriter::StartElementUtf8(std::string_view name) {
    if (ignoredDepth_ > 0 || rootClosed_) {
        ++ignoredDepth_; // a second root element would not be well-formed
        usageStatus_ = OXE_E_WRITER_USAGE;
        return OXE_E_WRITER_USAGE;
    }
    const std::string_view written = WrittenName(name);
    const std::size_t depth = open_.size();
    bool indent = true;
    if (depth > 0) {
        std::uint64_t& parent = open_.back().flags;
        indent = (parent & kHasText) == 0;
        parent |= kHasChildren;
    }
    // ">" of the parent's start tag, the line end and indentation, "<" and the name, under one
    // check of the room when the indentation is of the usual depth.
    char* to = 2 * depth <= kIndentBlanks ? Room(3 + 2 * depth + written.size()) : nullptr;
    if (to != nullptr) {
        *to = '>';
        to += startTagOpen_ ? 1 : 0;
        if (indent) to = NewLineAndIndent(to, depth);
        *to++ = '<';
        talvxml::detail::CopyBytes(to, written.data(), written.size());
        Commit(to + written.size());
        KeepName(to, written.size(), open_.emplace_back());
    } else {
        CloseStartTag();
        if (indent) PutNewLineAndIndent(depth);
        Put('<');
        Put(written);
        std::string kept(written); // a copy with the slack that KeepName reads
        kept.resize(written.size() + 16);
        KeepName(kept.data(), written.size(), open_.emplace_back());
    }
    startTagOpen_ = true;
    tagAttributes_.clear();
    return sinkStatus_;
}

long XMLStreamWriter::StartElement(const OXEUnicodeString& name, const OXEUnicodeString&,
                                   const OXEUnicodeString&) {
    return StartElementUtf8(talvxml::detail::Utf8Bytes(name));
}

long XMLStreamWriter::StartElement(std::string_view name) {
    std::string scratch;
    return StartElementUtf8(ValidUtf8(name, scratch));
}

TALVXML_INLINE_CORE long XMLStreamWriter::AddAttributeUtf8(std::string_view name,
                                                           std::string_view value) {
    if (ignoredDepth_ > 0) return OXE_E_WRITER_USAGE;
    if (!startTagOpen_) {
        usageStatus_ = OXE_E_WRITER_USAGE; // after content, an attribute has no place
        return OXE_E_WRITER_USAGE;
    }
    const std::string_view written = WrittenName(name);
    // The tag's earlier names, to catch a second attribute of the same name.
    for (std::size_t at = 0; at < tagAttributes_.size();) {
        const std::size_t end = tagAttributes_.find('\0', at);
        if (std::string_view(tagAttributes_).substr(at, end - at) == written) {
            usageStatus_ = OXE_E_WRITER_USAGE;
            return OXE_E_WRITER_USAGE;
        }
        at = end + 1;
    }
    tagAttributes_.append(written);
    tagAttributes_ += '\0';
    if (char* to = Room(written.size() + 3)) {
        *to++ = ' ';
        talvxml::detail::CopyBytes(to, written.data(), written.size());
        to += written.size();
        *to++ = '=';
        *to++ = '"';
        Commit(to);
    } else {
        Put(' ');
        Put(written);
        Put("=\"", 2);
    }
    AppendEscaped(value, true);
    Put('"');
    return sinkStatus_;
}

long XMLStreamWriter::AddAttribute(const OXEUnicodeString& name, const OXEUnicodeString& value,
                                   const OXEUnicodeString&, const OXEUnicodeString&) {
    return AddAttributeUtf8(talvxml::detail::Utf8Bytes(name), talvxml::detail::Utf8Bytes(value));
}

long XMLStreamWriter::AddAttribute(std::string_view name, std::string_view value) {
    std::string nameScratch, valueScratch;
    return AddAttributeUtf8(ValidUtf8(name, nameScratch), ValidUtf8(value, valueScratch));
}

TALVXML_INLINE_CORE long XMLStreamWriter::WriteTextUtf8(std::string_view text) {
    if (ignoredDepth_ > 0) return OXE_E_WRITER_USAGE;
    if (open_.empty()) {
        usageStatus_ = OXE_E_WRITER_USAGE; // text outside the root element
        return OXE_E_WRITER_USAGE;
    }
    if (text.empty()) return sinkStatus_;
    CloseStartTag();
    open_.back().flags |= kHasText;
    AppendEscaped(text, false);
    return sinkStatus_;
}

long XMLStreamWriter::WriteText(const OXEUnicodeString& text) {
    return WriteTextUtf8(talvxml::detail::Utf8Bytes(text));
}

long XMLStreamWriter::WriteText(std::string_view text) {
    std::string scratch;
    return WriteTextUtf8(ValidUtf8(text, scratch));
}

long XMLStreamWriter::EndElement() {
    if (ignoredDepth_ > 0) {
        --ignoredDepth_;
        return OXE_E_WRITER_USAGE;
    }
    if (open_.empty()) {
        usageStatus_ = OXE_E_WRITER_USAGE;
        return OXE_E_WRITER_USAGE;
    }
    const OpenElement element = open_.back();
    open_.pop_back();
    const std::size_t depth = open_.size();
    if (startTagOpen_) {
        Put("/>", 2);
        startTagOpen_ = false;
    } else {
        const bool indent = element.flags == kHasChildren;
        const std::size_t size = element.nameSize;
        const char* name = names_.data() + element.nameStart;
        // The line end and indentation, then "</name>", under one check of the room.
        char* to = 2 * depth <= kIndentBlanks ? Room(4 + 2 * depth + size) : nullptr;
        if (to != nullptr) {
            if (indent) to = NewLineAndIndent(to, depth);
            to[0] = '<';
            to[1] = '/';
            if (size <= 16) {
                std::memcpy(to + 2, name, 16); // names_ and the buffer have the slack
            } else {
                std::memcpy(to + 2, name, size);
            }
            to[size + 2] = '>';
            Commit(to + size + 3);
        } else {
            if (indent) PutNewLineAndIndent(depth);
            Put("</", 2);
            Put(name, size);
            Put('>');
        }
    }
    namesUsed_ = element.nameStart;
    if (open_.empty()) rootClosed_ = true;
    return sinkStatus_;
}
long XMLStreamWriter::Finish() {
    if (!open_.empty() || ignoredDepth_ > 0) {
        Flush();
        return OXE_E_INCOMPLETE_DOCUMENT;
    }
    Put('\n');
    Flush();
    if (sinkStatus_ < 0) return sinkStatus_;
    if (!rootClosed_) return OXE_E_INCOMPLETE_DOCUMENT; // no root element: not a document
    return usageStatus_;
}
