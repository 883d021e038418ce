// The streaming XML writer: indented elements, escaped text, bytes out to a sink as it goes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OXEIXMLPPWriter.h"
#include "XMLSink.h"

// Writes an XML 1.0 document in UTF-8 to a sink, buffering a block at a time; it never holds
// the document. The output is always well-formed:
// - text escapes "&", "<", ">" and writes CR as "&#13;"; attribute values escape "&", "<", '"'
//   and write TAB, LF and CR as character references, so a parser gives them back unchanged;
// - characters that XML 1.0 cannot carry (C0 controls other than TAB, LF, CR; U+FFFE, U+FFFF)
//   become U+FFFD;
// - a character that cannot stand in an element or attribute name becomes "_";
// - a second attribute of the same name on one element is dropped.
// Each element starts on a line of its own, indented two blanks a level; element content is
// never indented, and an element without content is written as "<name/>".
//
//     StringXMLSink sink;
//     XMLStreamWriter writer(sink);
//     writer.StartElement("Name", "", "");
//     writer.WriteText("a < b");
//     writer.EndElement();
//     writer.Finish();   // sink.text holds the declaration, then <Name>a &lt; b</Name>
class XMLStreamWriter final : public OXEXMLDocumentWriter {
public:
    explicit XMLStreamWriter(XMLSink& sink, std::size_t bufferSize = 64 * 1024);
    ~XMLStreamWriter() override = default;
    XMLStreamWriter(const XMLStreamWriter&) = delete;
    XMLStreamWriter& operator=(const XMLStreamWriter&) = delete;

    long StartElement(const OXEUnicodeString& name, const OXEUnicodeString& /*reserved1*/,
                      const OXEUnicodeString& /*reserved2*/) override {
        return StartElement(name.View());
    }
    long AddAttribute(const OXEUnicodeString& name, const OXEUnicodeString& value,
                      const OXEUnicodeString& /*reserved1*/,
                      const OXEUnicodeString& /*reserved2*/) override {
        return AddAttributeUtf8(name.View(), value.View());
    }
    long WriteText(const OXEUnicodeString& text) override { return WriteTextUtf8(text.View()); }
    long EndElement() override;

    // The same operations on plain UTF-8 bytes, for callers that have no platform string.
    long StartElement(std::string_view name);
    long AddAttribute(std::string_view name, std::string_view value);
    long WriteText(std::string_view text);

    // Ends the document: a final line end, then everything buffered goes to the sink. Returns
    // 0, the first failure of the sink, OXE_E_INCOMPLETE_DOCUMENT when elements are still open
    // or no root element was written, or OXE_E_WRITER_USAGE when a call came out of order (its
    // content was dropped).
    long Finish() override;

    // Number of elements open now.
    std::size_t Depth() const { return open_.size(); }
    // The first negative status the sink returned, or 0.
    long SinkStatus() const { return sinkStatus_; }

private:
    long AddAttributeUtf8(std::string_view name, std::string_view value);
    long WriteTextUtf8(std::string_view text);
    void CloseStartTag();
    // A line end and two blanks a level.
    void NewLineAndIndent(std::size_t depth) {
        if (2 * depth <= kIndentBlanks) {
            Put(kNewLineAndBlanks, 1 + 2 * depth);
        } else {
            NewLineAndDeepIndent(depth);
        }
    }
    void NewLineAndDeepIndent(std::size_t depth);
    static constexpr std::size_t kIndentBlanks = 64;
    static constexpr const char* kNewLineAndBlanks =
        "\n                                                                ";
    struct OpenElement {
        std::uint32_t nameStart = 0; // where its name (as written) starts in names_
        std::uint32_t nameSize = 0;
        std::uint8_t flags = 0; // has children, has text
    };
    // Writes `name` as it can stand in a tag and keeps it for the end tag.
    // True when `name` can stand in a tag as it is; the element and attribute names seen last
    // are remembered, so that the same few names are checked once.
    bool IsPlainName(std::string_view name);
    struct KnownName {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::uint32_t size = 0; // 0: an empty slot
    };
    static constexpr std::size_t kKnownNames = 256;
    std::array<KnownName, kKnownNames> knownNames_{};
    void AppendName(std::string_view name, OpenElement& element);
    void AppendWrittenName(std::string_view name, OpenElement& element);
    void AppendEscaped(std::string_view text, bool attribute);
    // The escaping itself, from byte `clean` on (the bytes before it need no change).
    void AppendEscapedFrom(std::string_view text, bool attribute, std::size_t clean);
    // Copies `size` bytes; a short run inline, without a call.
    static void CopyBytes(char* to, const char* data, std::size_t size) {
        if (size > 16) {
            std::memcpy(to, data, size);
        } else if (size >= 8) {
            std::memcpy(to, data, 8); // two copies that overlap in the middle
            std::memcpy(to + size - 8, data + size - 8, 8);
        } else if (size >= 4) {
            std::memcpy(to, data, 4);
            std::memcpy(to + size - 4, data + size - 4, 4);
        } else if (size > 0) {
            to[0] = data[0];
            to[size / 2] = data[size / 2];
            to[size - 1] = data[size - 1];
        }
    }
    // Appends bytes to the buffer.
    void Put(const char* data, std::size_t size) {
        if (size > capacity_ - used_) {
            PutSlow(data, size);
            return;
        }
        CopyBytes(buffer_.get() + used_, data, size);
        used_ += size;
    }
    void PutSlow(const char* data, std::size_t size);
    void Put(char c) {
        if (used_ == capacity_) Flush();
        buffer_[used_++] = c;
    }
    void Put(std::string_view text) { Put(text.data(), text.size()); }
    void Flush();

    XMLSink& sink_;
    std::size_t capacity_;           // bytes that the buffer holds before they go to the sink
    std::unique_ptr<char[]> buffer_; // not cleared: a small document touches little of it
    std::size_t used_ = 0;
    long sinkStatus_ = 0;

    std::vector<OpenElement> open_; // the open elements, the innermost last
    std::vector<char> names_;       // their names, back to back (its size is its room)
    std::size_t namesUsed_ = 0;
    bool startTagOpen_ = false;    // the last start tag still waits for its ">"
    std::string tagAttributes_;    // names of the open start tag's attributes, "\0"-separated
    bool rootClosed_ = false;      // the root element is closed: nothing more may open
    std::size_t ignoredDepth_ = 0; // elements dropped because they would break the document
    long usageStatus_ = 0;         // OXE_E_WRITER_USAGE once a call came out of order
};
