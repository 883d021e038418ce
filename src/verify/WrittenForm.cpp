// The document written again from its parsed content by the format's own writer, and compared
// with its bytes as a second reading gives them: the writer's output lags the parser by the
// writer's buffer and the texts it has not been handed yet, and the second reading goes at the
// writer's pace, so that nothing of the document is held for the comparison.
#include "WrittenForm.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "FormatNames.h"
#include "Problems.h"
#include "XMLSink.h"
#include "XMLStreamWriter.h"

namespace talvxml::verify {

namespace {

std::string_view View(const xmlChar* text) {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : "";
}

// The first bytes of `text`, at most `size`, cut at a character's start.
std::string_view Start(std::string_view text, std::size_t size) {
    if (text.size() <= size) return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    return text.substr(0, size);
}

// What a document's bytes at a difference are, in words, when they are one of the constructs a
// conversion never writes.
std::string_view Construct(std::string_view document) {
    const auto startsWith = [&](std::string_view prefix) {
        return document.substr(0, prefix.size()) == prefix;
    };
    if (startsWith("<!--")) return " (a comment: a conversion writes none)";
    if (startsWith("<![CDATA[")) return " (a CDATA section: a conversion escapes its texts)";
    if (startsWith("<?")) return " (a processing instruction: a conversion writes none)";
    if (startsWith("<!")) return " (a declaration: a conversion writes none)";
    if (startsWith("&")) {
        return " (a reference where a conversion writes the character itself, or another one)";
    }
    if (startsWith("\r"))
        return " (a carriage return: a conversion ends its lines with a line feed)";
    return "";
}

// The line feeds in `text`, eight bytes at a time.
std::int64_t LineFeeds(std::string_view text) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kFeeds = 0x0A0A0A0A0A0A0A0AULL;
    std::int64_t count = 0;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        const std::uint64_t x = word ^ kFeeds; // a line feed's byte is now 0
        // 1 in each byte that is 0 (exactly), then the bytes summed up by a multiplication.
        const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7) >> 7;
        count += static_cast<std::int64_t>((zero * 0x0101010101010101ULL) >> 56);
    }
    for (; at < text.size(); ++at) count += text[at] == '\n' ? 1 : 0;
    return count;
}

// How many bytes the writer holds before they are compared: few, so that the first byte not
// compared stays close to what the parser reads.
constexpr std::size_t kWriterBuffer = 4 * 1024;
// The bytes of the second reading read at a time.
constexpr std::size_t kWindow = 64 * 1024;
// The document's bytes a difference is shown with.
constexpr std::size_t kShown = 40;

} // namespace

class WrittenForm::Comparison final : public XMLSink {
public:
    explicit Comparison(WrittenForm& form) : form_(form) {}
    long Write(const char* data, std::size_t size) override {
        form_.Compare(std::string_view(data, size));
        return 0;
    }

private:
    WrittenForm& form_;
};

WrittenForm::WrittenForm(DocumentSource document)
    : document_(std::move(document)),
      sink_(std::make_unique<Comparison>(*this)),
      writer_(std::make_unique<XMLStreamWriter>(*sink_, kWriterBuffer)) {}

WrittenForm::~WrittenForm() = default;

void WrittenForm::OnStart(XmlStream& stream, const XmlStartTag& tag) {
    if (done_) return;
    writer_->StartElement(View(tag.name));
    // Only the attributes a conversion writes, in the order it writes them (each element has
    // some of them); any other attribute or namespace declaration is then a difference.
    const auto add = [&](std::string_view prefix, std::string_view name, std::string_view written) {
        for (const XmlAttribute& attribute : tag.attributes) {
            if (View(attribute.name) == name && View(attribute.prefix) == prefix) {
                writer_->AddAttribute(written, attribute.value);
                return;
            }
        }
    };
    if (stream.Depth() == 1) {
        add({}, format::kSchemaVersionAttribute, format::kSchemaVersionAttribute);
        for (const auto& [prefix, uri] : tag.namespaces) {
            if (prefix == nullptr) writer_->AddAttribute(format::kXmlnsAttribute, View(uri));
        }
        for (const auto& [prefix, uri] : tag.namespaces) {
            if (View(prefix) == format::kXsiPrefix) {
                writer_->AddAttribute(format::kXmlnsXsiAttribute, View(uri));
            }
        }
        add(format::kXsiPrefix, format::kSchemaLocationName, format::kSchemaLocationAttribute);
        return;
    }
    for (const std::string_view name : {format::kInfoNameAttribute, format::kInfoValueAttribute,
                                        format::kId, format::kRootRefs, format::kExternal}) {
        add({}, name, name);
    }
}

void WrittenForm::OnEnd(XmlStream& /*stream*/, std::string_view text, bool leaf) {
    if (done_) return;
    // Only an element without children has a text: the writer makes the white space between
    // elements itself.
    if (leaf) writer_->WriteText(text);
    writer_->EndElement();
}

void WrittenForm::Finish(bool stopped) {
    if (done_) return;
    writer_->Finish(); // its last bytes, compared
    if (done_ || stopped) return;
    if (Ahead(1) > 0) Differ(at_, {});
}

std::size_t WrittenForm::Ahead(std::size_t size) {
    if (!opened_) {
        opened_ = true;
        std::string error;
        if (!document_.Open(error)) return 0;
        if (const std::string_view* memory = document_.InMemory()) {
            window_ = *memory;
        } else {
            buffer_.resize(kWindow);
        }
    }
    if (window_.size() - at_ >= size || document_.InMemory() != nullptr) {
        return window_.size() - at_;
    }
    // The bytes not compared go to the window's front, and the next bytes after them.
    const std::size_t left = window_.size() - at_;
    if (at_ > 0) before_ = window_[at_ - 1];
    if (left > 0)
        std::memmove(buffer_.data(), window_.data() + at_,
                     left); // (an empty window may have no data)
    offset_ += at_;
    at_ = 0;
    std::size_t have = left;
    while (have < size && have < buffer_.size()) {
        std::size_t got = 0;
        std::string error;
        if (!document_.Fill(buffer_.data() + have, buffer_.size() - have, got, error) || got == 0) {
            break;
        }
        have += got;
    }
    window_ = std::string_view(buffer_.data(), have);
    return have;
}

void WrittenForm::Compare(std::string_view written) {
    while (!done_ && !written.empty()) {
        const std::size_t ahead = Ahead(written.size());
        if (ahead == 0) {
            Differ(at_, written);
            return;
        }
        const std::size_t size = std::min(written.size(), ahead);
        const char* document = window_.data() + at_;
        if (std::memcmp(document, written.data(), size) != 0) {
            const auto [mine, theirs] = std::mismatch(document, document + size, written.data());
            Differ(static_cast<std::size_t>(mine - window_.data()),
                   written.substr(static_cast<std::size_t>(theirs - written.data())));
            return;
        }
        line_ += LineFeeds(std::string_view(document, size));
        at_ += size;
        written.remove_prefix(size);
    }
}

void WrittenForm::Differ(std::size_t at, std::string_view written) {
    done_ = true;
    differenceLine_ =
        line_ + LineFeeds(window_.substr(at_, at - at_)); // the bytes that agreed before it
    // The document's bytes there (the window holds at least kShown of them, or its end).
    at_ = at;
    Ahead(kShown + 1);
    const std::size_t here = at_;
    // Shown from the markup's first character when the difference is just after it ("<!--").
    std::string back;
    const char previous = here > 0 ? window_[here - 1] : before_;
    const std::uint64_t absolute = offset_ + here;
    if (absolute > 0 && !written.empty() && (previous == '<' || previous == '&')) {
        back = std::string(1, previous) + std::string(Start(written, kShown));
        written = back;
    }
    std::string document = std::string(window_.substr(here, kShown + 1));
    if (!back.empty()) document.insert(0, 1, previous);
    if (absolute < format::kDeclaration.size()) {
        // Before the end of the declaration, which the document checks report as such.
        differenceLine_ = 0;
    } else if (document.empty()) {
        difference_ =
            "the document ends where a conversion writes " + Quoted(Start(written, kShown));
    } else if (written.empty()) {
        difference_ = "the document goes on after the end a conversion writes, with " +
                      Quoted(Start(document, kShown)) + std::string(Construct(document));
    } else {
        difference_ = "not as a conversion writes it: " + Quoted(Start(document, kShown)) +
                      " where a conversion writes " + Quoted(Start(written, kShown)) +
                      std::string(Construct(document));
    }
    std::vector<char>().swap(buffer_);
    window_ = {};
}

} // namespace talvxml::verify
