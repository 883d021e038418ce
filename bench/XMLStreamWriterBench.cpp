// Throughput of the streaming XML writer and its escaping, in bytes of input a second, beside a
// memcpy of the same bytes. Every writer benchmark writes into a sink that only counts, so what
// is measured is the writer's own work.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "OXEUnicodeString.h"
#include "XMLStreamWriter.h"

namespace {

// Takes the bytes and keeps only their count.
class CountingSink final : public XMLSink {
public:
    long Write(const char* data, std::size_t size) override {
        benchmark::DoNotOptimize(data);
        bytes += size;
        return 0;
    }
    std::size_t bytes = 0;
};

// `size` bytes of text like a part name or description: letters, digits, blanks, "-" and ".".
std::string PlainText(std::size_t size) {
    static constexpr char kAlphabet[] = "Centrifugal pump CP-40 housing.shape3d 0123456789";
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; text.size() < size; ++i) text += kAlphabet[i % (sizeof kAlphabet - 1)];
    return text;
}

// `size` bytes of text in which about one byte in eight must be escaped in text content and in
// attribute values.
std::string TextWithEscapes(std::size_t size) {
    static constexpr char kAlphabet[] = "a<b & \"c\" >d\tx\"y&z<";
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; text.size() < size; ++i) text += kAlphabet[i % (sizeof kAlphabet - 1)];
    return text;
}

void SetThroughput(benchmark::State& state, std::size_t bytesPerIteration) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytesPerIteration));
}

// The floor: copying the same bytes into a 64 KiB buffer, one after the other, as the writer's
// output goes (each copy lands where the one before ended, so the places are not aligned).
void BM_Memcpy(benchmark::State& state) {
    const std::string text = PlainText(static_cast<std::size_t>(state.range(0)));
    std::vector<char> buffer(64 * 1024);
    std::size_t used = 0;
    for (auto _ : state) {
        if (used + text.size() > buffer.size()) used = (used + text.size() + 7) % 61;
        std::memcpy(buffer.data() + used, text.data(), text.size());
        used += text.size() + 1; // as if one byte of markup came between
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    SetThroughput(state, text.size());
}

// Text content, each in an element of its own as addElement writes it.
void WriteTextInto(benchmark::State& state, const std::string& bytes) {
    const OXEUnicodeString text(bytes);
    const OXEUnicodeString name("Description");
    const OXEUnicodeString none;
    CountingSink sink;
    XMLStreamWriter writer(sink);
    writer.StartElement("Product");
    for (auto _ : state) {
        writer.StartElement(name, none, none);
        writer.WriteText(text);
        writer.EndElement();
    }
    benchmark::DoNotOptimize(sink.bytes);
    SetThroughput(state, bytes.size());
}

void BM_WriteTextPlain(benchmark::State& state) {
    WriteTextInto(state, PlainText(static_cast<std::size_t>(state.range(0))));
}

void BM_WriteTextEscapes(benchmark::State& state) {
    WriteTextInto(state, TextWithEscapes(static_cast<std::size_t>(state.range(0))));
}

// An attribute value on an element of its own, as the writer is used for identifiers.
void AttributeValues(benchmark::State& state, const std::string& bytes) {
    const OXEUnicodeString value(bytes);
    const OXEUnicodeString name("UniqueID");
    const OXEUnicodeString attribute("External");
    const OXEUnicodeString none;
    CountingSink sink;
    XMLStreamWriter writer(sink);
    writer.StartElement("Product");
    for (auto _ : state) {
        writer.StartElement(name, none, none);
        writer.AddAttribute(attribute, value, none, none);
        writer.EndElement();
    }
    benchmark::DoNotOptimize(sink.bytes);
    SetThroughput(state, bytes.size());
}

void BM_AttributePlain(benchmark::State& state) {
    AttributeValues(state, PlainText(static_cast<std::size_t>(state.range(0))));
}

void BM_AttributeEscapes(benchmark::State& state) {
    AttributeValues(state, TextWithEscapes(static_cast<std::size_t>(state.range(0))));
}

// The pattern that makes up most of a document: a short element whose whole content is one
// text, "<Name>shaft_0012345</Name>" at depth 3. Throughput counts the output bytes.
void BM_TextElement(benchmark::State& state) {
    const OXEUnicodeString name("Name");
    const OXEUnicodeString text("shaft_0012345");
    const OXEUnicodeString none;
    CountingSink sink;
    XMLStreamWriter writer(sink);
    writer.StartElement("TALVXML");
    writer.StartElement("ProductStructure");
    writer.StartElement("Product");
    std::size_t iterations = 0;
    for (auto _ : state) {
        writer.StartElement(name, none, none);
        writer.WriteText(text);
        writer.EndElement();
        ++iterations;
    }
    benchmark::DoNotOptimize(sink.bytes);
    // Each element is "\n" + six blanks + "<Name>" + text + "</Name>".
    const std::size_t perElement = 1 + 6 + 6 + text.View().size() + 7;
    SetThroughput(state, perElement);
    state.counters["elements/s"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Memcpy)->Arg(32)->Arg(4096);
BENCHMARK(BM_WriteTextPlain)->Arg(32)->Arg(4096);
BENCHMARK(BM_WriteTextEscapes)->Arg(32)->Arg(4096);
BENCHMARK(BM_AttributePlain)->Arg(32)->Arg(4096);
BENCHMARK(BM_AttributeEscapes)->Arg(32)->Arg(4096);
BENCHMARK(BM_TextElement);
