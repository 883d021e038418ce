// The parse limit of a document: libxml2's SAX2 push parser with empty callbacks, fed the file
// in pieces of 256 KiB, as a checker built on the parser would read it at the least.
// Prints nothing; exit status 0 when the document is well-formed, 1 when not, 2 on a usage or
// read error.
//
//   talvxml_bench_sax DOC
#include <libxml/parser.h>

#include <cstdio>
#include <cstring>

namespace {

void StartElement(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                  int, const xmlChar**) {}
void EndElement(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void Characters(void*, const xmlChar*, int) {}

} // namespace

int main(int argc, char** argv) {
    static char piece[256 * 1024];
    if (argc != 2) {
        std::fprintf(stderr, "usage: talvxml_bench_sax DOC\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = StartElement;
    handler.endElementNs = EndElement;
    handler.characters = Characters;
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, argv[1]);
    if (parser == nullptr) return 2;
    xmlCtxtUseOptions(parser, XML_PARSE_NONET);
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;) {
        if (xmlParseChunk(parser, piece, static_cast<int>(got), 0) != 0) break;
    }
    xmlParseChunk(parser, nullptr, 0, 1);
    const int wellFormed = parser->wellFormed;
    xmlFreeParserCtxt(parser);
    std::fclose(file);
    return wellFormed ? 0 : 1;
}
