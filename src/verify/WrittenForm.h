// Whether a document's bytes are the ones the format's writer makes of its content: the elements,
// attributes and texts that the parser reports are written again with the writer itself and
// compared, byte for byte, with the document as it streams past. So a comment, a processing
// instruction, a CDATA section, a character or entity reference where the writer writes the
// character, other white space or line ends, another quote, attribute order or namespace
// declaration: anything a conversion never writes is found, at its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentSource.h"
#include "XmlStream.h"

class XMLStreamWriter;

namespace talvxml::verify {

class WrittenForm : public XmlEvents {
public:
    // `document`: a second reading of the document (not opened yet), which the writer's bytes
    // are compared with as they come, so that nothing of the document is held for it.
    explicit WrittenForm(DocumentSource document);
    ~WrittenForm() override;
    WrittenForm(const WrittenForm&) = delete;
    WrittenForm& operator=(const WrittenForm&) = delete;

    void OnStart(XmlStream& stream, const XmlStartTag& tag) override;
    void OnEnd(XmlStream& stream, std::string_view text, bool leaf) override;
    // After the document's last byte (`stopped`: the parser stopped before its end, so the end
    // is not compared).
    void Finish(bool stopped);

    // The line of the first byte that differs from what the writer writes (0: none), and what
    // differs there.
    std::int64_t DifferenceLine() const { return differenceLine_; }
    const std::string& Difference() const { return difference_; }

private:
    class Comparison;
    // Compares what the writer wrote with the document's next bytes.
    void Compare(std::string_view written);
    // At least `size` of the document's bytes from at_ on in the window (fewer at its end).
    std::size_t Ahead(std::size_t size);
    // The document differs from `written` at window byte `at`.
    void Differ(std::size_t at, std::string_view written);

    DocumentSource document_;
    bool opened_ = false;
    std::string_view window_;  // the document's bytes from offset_ on, read so far
    std::vector<char> buffer_; // a file's window
    std::size_t at_ = 0;       // the window's first byte not compared
    std::uint64_t offset_ = 0; // the document's offset of the window's first byte
    char before_ = 0;          // the byte before the window's first
    std::unique_ptr<Comparison> sink_;
    std::unique_ptr<XMLStreamWriter> writer_;
    std::int64_t line_ = 1; // the line of the first byte not compared yet
    bool done_ = false;     // a difference is found
    std::int64_t differenceLine_ = 0;
    std::string difference_;
};

} // namespace talvxml::verify
