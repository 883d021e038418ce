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

#include "XmlStream.h"

class XMLStreamWriter;

namespace talvxml::verify {

class WrittenForm : public XmlEvents {
public:
    WrittenForm();
    ~WrittenForm() override;
    WrittenForm(const WrittenForm&) = delete;
    WrittenForm& operator=(const WrittenForm&) = delete;

    // The document's next bytes, before the parser is given them.
    void Take(std::string_view piece);
    void OnStart(XmlStream& stream, const XmlStartTag& tag) override;
    void OnEnd(XmlStream& stream, std::string_view text, bool leaf) override;
    // After the document's last byte (`stopped`: the parser stopped before its end, so the end
    // is not compared).
    void Finish(bool stopped);

    // The line of the first byte that differs from what the writer writes (0: none), and what
    // differs there.
    std::int64_t DifferenceLine() const { return differenceLine_; }
    const std::string& Difference() const { return difference_; }

    // The most bytes of the document kept while the writer has not yet written their content:
    // far more than the longest text or value a conversion writes (a metadata line holds at most
    // 1 MiB, six times that escaped) with a piece of the document and of the writer's buffer.
    static constexpr std::size_t kHeldLimit = std::size_t{16} << 20;

private:
    class Comparison;
    // Compares what the writer wrote with the document's bytes held.
    void Compare(std::string_view written);
    void Differ(std::size_t at, std::string_view written);

    std::unique_ptr<Comparison> sink_;
    std::unique_ptr<XMLStreamWriter> writer_;
    std::string held_;         // the document's bytes from `compared_` on
    std::size_t compared_ = 0; // bytes of held_ that agreed
    std::string ahead_;        // what the writer wrote beyond the document's bytes so far
    std::uint64_t offset_ = 0; // the document's bytes that agreed before held_'s
    std::int64_t line_ = 1;    // the line of the first byte not compared yet
    bool done_ = false;        // a difference is found, or the document is too long to hold
    std::int64_t differenceLine_ = 0;
    std::string difference_;
};

} // namespace talvxml::verify
