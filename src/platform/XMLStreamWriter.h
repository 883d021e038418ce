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

#include "CopyBytes.h"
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
class XMLStreamWriter : public OXEXMLDocumentWriter {
public:
    explicit XMLStreamWriter(XMLSink& sink, std::size_t bufferSize = 64 * 1024);
    ~XMLStreamWriter() override = default;
    XMLStreamWriter(const XMLStreamWriter&) = delete;
    XMLStreamWriter& operator=(const XMLStreamWriter&) = delete;

    // The element operations, final: a call through the interface lands here at once.
    long StartElement(const OXEUnicodeString& name, const OXEUnicodeString& reserved1,
                      const OXEUnicodeString& reserved2) final;
    long AddAttribute(const OXEUnicodeString& name, const OXEUnicodeString& value,
                      const OXEUnicodeString& reserved1, const OXEUnicodeString& reserved2) final;
    long WriteText(const OXEUnicodeString& text) final;
    long EndElement() final;

    // The same operations on plain bytes, for callers that have no platform string; bytes that
    // are not UTF-8 are read as Windows-1252, as the platform string reads them.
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

    // For a caller that writes whole element groups itself, byte for byte as the element
    // operations would write them (GroupRenderer, which learns the bytes from those calls):
    // true when the next child of the innermost open element, at `depth`, may be written so:
    // that element has no text (its children are indented) and no call has gone wrong.
    bool TakesChildrenAt(std::size_t depth) const {
        return depth > 0 && open_.size() == depth && (open_.back().flags & kHasText) == 0 &&
               ignoredDepth_ == 0;
    }
    // Room for `size` bytes of such children, after the ">" of the innermost start tag when
    // that is still open, and kChildrenSlack bytes after them that may be overwritten; null
    // when the buffer cannot hold them (then AppendChildren).
    static constexpr std::size_t kChildrenSlack = 64;
    char* ChildrenRoom(std::size_t size) {
        char* to = Room(size + 1);
        if (to == nullptr) return nullptr;
        *to = '>';
        return to + (startTagOpen_ ? 1 : 0);
    }
    // The children's bytes end at `end`: the writer now stands as after their calls.
    void CommitChildren(char* end) {
        Commit(end);
        ChildrenWritten();
    }
    // The same for children's bytes made elsewhere.
    void AppendChildren(std::string_view bytes) {
        CloseStartTag();
        Put(bytes);
        ChildrenWritten();
    }
    // The first negative status the sink returned, or 0.
    long SinkStatus() const { return sinkStatus_; }

private:
    static constexpr std::uint64_t kHasChildren = 1;
    static constexpr std::uint64_t kHasText = 2;
    void ChildrenWritten() {
        startTagOpen_ = false;
        open_.back().flags |= kHasChildren;
    }
    // The operations on valid UTF-8.
    long StartElementUtf8(std::string_view name);
    long AddAttributeUtf8(std::string_view name, std::string_view value);
    long WriteTextUtf8(std::string_view text);
    void CloseStartTag() {
        if (startTagOpen_) {
            Put('>');
            startTagOpen_ = false;
        }
    }
    // A line end and two blanks a level (up to kIndentBlanks), into room already made; the
    // bytes are stored in fixed pieces, which may reach into the buffer's slack.
    static char* NewLineAndIndent(char* to, std::size_t depth) {
        std::memcpy(to, kNewLineAndBlanks, 16);
        const std::size_t size = 1 + 2 * depth;
        if (size > 16) std::memcpy(to + 16, kNewLineAndBlanks + 16, 1 + kIndentBlanks - 16);
        return to + size;
    }
    // The same through Put, for any depth and any room.
    void PutNewLineAndIndent(std::size_t depth);
    static constexpr std::size_t kIndentBlanks = 64;
    static constexpr const char* kNewLineAndBlanks =
        "\n                                                                ";
    struct OpenElement {
        std::uint32_t nameStart = 0; // where its name (as written) starts in names_
        std::uint32_t nameSize = 0;
        std::uint64_t flags = 0; // has children, has text (a word: 16 bytes an entry)
    };
    // `name` as it can stand in a tag: itself when it is plain, else a repaired copy in
    // nameScratch_.
    std::string_view WrittenName(std::string_view name);
    std::string_view RepairedName(std::string_view name);
    // Keeps the name of the element just opened, as written at `written` in the buffer, for
    // its end tag. A name of up to 16 bytes moves as one piece (both places have the slack).
    void KeepName(const char* written, std::size_t size, OpenElement& element) {
        if (size + kSlack > names_.size() - namesUsed_)
            names_.resize(2 * (namesUsed_ + size + kSlack));
        char* to = names_.data() + namesUsed_;
        if (size <= 16) {
            std::memcpy(to, written, 16);
        } else {
            std::memcpy(to, written, size);
        }
        element.nameStart = static_cast<std::uint32_t>(namesUsed_);
        element.nameSize = static_cast<std::uint32_t>(size);
        namesUsed_ += size;
    }
    // Bytes past the end of the buffer and of names_ that fixed-size stores may reach.
    static constexpr std::size_t kSlack = kChildrenSlack;
    // Writes text or an attribute value, escaped for `attribute` or element content.
    void AppendEscaped(std::string_view text, bool attribute);
    // The escaping itself, from byte `plain` on (the bytes before it need no change).
    void AppendEscapedFrom(std::string_view text, bool attribute, std::size_t plain);
    // Room for `size` more bytes at the end of the buffer (and kSlack after them that may be
    // overwritten), flushing it first when needed; null when the buffer cannot hold them at
    // all (then the caller goes through Put).
    char* Room(std::size_t size) {
        if (size > capacity_ - used_) {
            Flush();
            if (size > capacity_) return nullptr;
        }
        return buffer_.get() + used_;
    }
    void Commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
    // Appends bytes to the buffer.
    void Put(const char* data, std::size_t size) {
        if (size > capacity_ - used_) {
            PutSlow(data, size);
            return;
        }
        talvxml::detail::CopyBytes(buffer_.get() + used_, data, size);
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
    std::unique_ptr<char[]> buffer_; // capacity_ + kSlack bytes, not cleared: a small document
                                     // touches little of it
    std::size_t used_ = 0;
    long sinkStatus_ = 0;

    std::vector<OpenElement> open_; // the open elements, the innermost last
    std::vector<char> names_;       // their names, back to back (its size is its room)
    std::size_t namesUsed_ = 0;
    bool startTagOpen_ = false;    // the last start tag still waits for its ">"
    std::string tagAttributes_;    // names of the open start tag's attributes, "\0"-separated
    std::string nameScratch_;      // a name repaired to stand in a tag
    bool rootClosed_ = false;      // the root element is closed: nothing more may open
    std::size_t ignoredDepth_ = 0; // elements dropped because they would break the document
    long usageStatus_ = 0;         // OXE_E_WRITER_USAGE once a call came out of order
};
