/* The parse limit of a document: libxml2's SAX2 push parser with empty callbacks, fed the file
 * in pieces of 256 KiB, as a checker built on the parser would read it at the least.
 * Prints nothing; exit status 0 when the document is well-formed, 1 when not, 2 on a usage or
 * read error.
 *
 *   talvxml_bench_sax DOC
 */
#include <libxml/parser.h>
#include <stdio.h>
#include <string.h>

static void StartElement(void *context, const xmlChar *localName, const xmlChar *prefix,
                         const xmlChar *uri, int namespaceCount, const xmlChar **namespaces,
                         int attributeCount, int defaulted, const xmlChar **attributes) {
    (void)context; (void)localName; (void)prefix; (void)uri; (void)namespaceCount;
    (void)namespaces; (void)attributeCount; (void)defaulted; (void)attributes;
}

static void EndElement(void *context, const xmlChar *localName, const xmlChar *prefix,
                       const xmlChar *uri) {
    (void)context; (void)localName; (void)prefix; (void)uri;
}

static void Characters(void *context, const xmlChar *text, int length) {
    (void)context; (void)text; (void)length;
}

int main(int argc, char **argv) {
    static char piece[256 * 1024];
    xmlSAXHandler handler;
    xmlParserCtxtPtr parser;
    FILE *file;
    size_t got;
    int wellFormed;
    if (argc != 2) {
        fprintf(stderr, "usage: talvxml_bench_sax DOC\n");
        return 2;
    }
    file = fopen(argv[1], "rb");
    if (file == NULL) {
        perror(argv[1]);
        return 2;
    }
    memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = StartElement;
    handler.endElementNs = EndElement;
    handler.characters = Characters;
    parser = xmlCreatePushParserCtxt(&handler, NULL, NULL, 0, argv[1]);
    if (parser == NULL) return 2;
    xmlCtxtUseOptions(parser, XML_PARSE_NONET);
    while ((got = fread(piece, 1, sizeof piece, file)) > 0) {
        if (xmlParseChunk(parser, piece, (int)got, 0) != 0) break;
    }
    xmlParseChunk(parser, NULL, 0, 1);
    wellFormed = parser->wellFormed;
    xmlFreeParserCtxt(parser);
    fclose(file);
    return wellFormed ? 0 : 1;
}
