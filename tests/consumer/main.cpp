// A host application: converts the folder in argv[1] into argv[2]/TALVXML.xml.
#include <talvxml/OXEStatus.h>
#include <talvxml/TALVXMLBuilder.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: consumer INPUT OUTPUT\n");
        return 2;
    }
    TALVXMLBuilder builder;
    OXEUnicodeString input(argv[1]);
    OXEUnicodeString output(argv[2]);
    int unused1 = 0, unused2 = 0;
    const long status = builder.convertIntoTALVXML(input, output, unused1, unused2);
    if (status < 0) {
        std::fprintf(stderr, "consumer: %s\n", OXEGetLastErrorText().c_str());
        return 1;
    }
    std::printf("converted\n");
    return 0;
}
