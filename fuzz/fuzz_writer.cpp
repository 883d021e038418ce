// Fuzzes the XML writer: the input is a program of elements, attributes and texts with names
// and texts of any bytes. The document must parse with libxml2 and give back every attribute
// value and every text as the writer promises to map it: the string's reading of the bytes
// (Windows-1252 when they are not UTF-8), with the characters XML 1.0 cannot carry as U+FFFD.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzAccess.h"
#include "OXEUnicodeString.h"
#include "XMLSink.h"
#include "XMLStreamWriter.h"

namespace {

using talvxml::fuzz::Input;
using talvxml::fuzz::Require;

// The text as a parser must give it back: each character XML 1.0 cannot carry is U+FFFD.
std::string AsParsed(std::string_view bytes) {
    const OXEUnicodeString text(bytes.data(), bytes.size());
    const std::string_view utf8 = text.View();
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::string_view character = utf8.substr(i, length);
        const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        const bool nonCharacter = character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF";
        out += control || nonCharacter ? std::string_view("\xEF\xBF\xBD") : character;
        i += length;
    }
    return out;
}

// A name of any bytes but ":", which would make it a namespace matter rather than the writer's.
std::string Name(Input& input) {
    std::string name = input.Bytes(16);
    for (char& c : name) {
        if (c == ':') c = '-';
    }
    return name;
}

struct Expected {
    std::vector<std::string> values; // attribute values in order
    std::string text;                // the content of an element without children
    bool hasChildren = false;
};

std::string Content(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

void CheckElements(xmlNode* node, const std::vector<Expected>& expected, std::size_t& next) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        Require(next < expected.size(), "more elements than written");
        const Expected& want = expected[next++];
        std::size_t k = 0;
        for (xmlAttr* attribute = node->properties; attribute != nullptr;
             attribute = attribute->next, ++k) {
            Require(k < want.values.size(), "more attributes than written");
            Require(Content(reinterpret_cast<xmlNode*>(attribute)) == want.values[k],
                    "an attribute value does not come back");
        }
        Require(k == want.values.size(), "an attribute is missing");
        if (want.hasChildren) {
            for (xmlNode* child = node->children; child != nullptr; child = child->next) {
                if (child->type != XML_TEXT_NODE) continue;
                for (const xmlChar* p = child->content; *p != 0; ++p) {
                    Require(*p == ' ' || *p == '\n', "text between child elements");
                }
            }
            CheckElements(node->children, expected, next);
        } else {
            Require(Content(node) == want.text, "a text does not come back");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    StringXMLSink sink;
    XMLStreamWriter writer(sink, 256); // small blocks: escapes cross block boundaries
    std::vector<Expected> expected;
    std::vector<std::size_t> open;
    bool rootWritten = false;

    const auto start = [&](bool leaf) {
        if (open.empty() && rootWritten) return;
        if (!open.empty()) expected[open.back()].hasChildren = true;
        rootWritten = true;
        writer.StartElement(OXEUnicodeString(Name(input)), {}, {});
        expected.emplace_back();
        for (int n = input.Byte() % 4, k = 0; k < n; ++k) {
            std::string name = Name(input) + "_" + std::to_string(k); // distinct after mapping
            const std::string value = input.Bytes(64);
            writer.AddAttribute(OXEUnicodeString(name),
                                OXEUnicodeString(value.data(), value.size()), {}, {});
            expected.back().values.push_back(AsParsed(value));
        }
        if (!leaf) {
            open.push_back(expected.size() - 1);
            return;
        }
        for (int n = input.Byte() % 3, k = 0; k < n; ++k) {
            std::string text = input.Bytes(255);
            if (input.Byte() % 8 == 0) { // past a block
                std::string longer(600, 'x');
                longer.append(text).append(text);
                text = std::move(longer);
            }
            writer.WriteText(OXEUnicodeString(text.data(), text.size()));
            expected.back().text += AsParsed(text);
        }
        writer.EndElement();
    };

    while (!input.Empty() && expected.size() < 256) {
        switch (input.Byte() % 3) {
        case 0: start(false); break;
        case 1: start(true); break;
        default:
            if (!open.empty()) {
                writer.EndElement();
                open.pop_back();
            }
        }
    }
    if (!rootWritten) start(true);
    for (; !open.empty(); open.pop_back()) writer.EndElement();
    Require(writer.Finish() == 0, "the writer reports a failure on a proper sequence of calls");

    xmlDoc* doc = xmlReadMemory(sink.text.data(), static_cast<int>(sink.text.size()), "fuzz.xml",
                                nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    Require(doc != nullptr, "the document is not well-formed");
    std::size_t next = 0;
    CheckElements(xmlDocGetRootElement(doc), expected, next);
    Require(next == expected.size(), "fewer elements than written");
    xmlFreeDoc(doc);
    return 0;
}
