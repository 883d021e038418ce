// A host application of the library: converts the folder in argv[1] into argv[2]/TALVXML.xml
// and, built with HOST_VERIFY, checks the document with the library's checker.
#include <talvxml/OXEStatus.h>
#include <talvxml/TALVXMLBuilder.h>
#ifdef HOST_VERIFY
#include <talvxml/DocumentVerifier.h>
#endif

#include <cstdio>
#include <string>

// A host sees the public headers as <talvxml/...> and none of the library's own headers.
#if __has_include("XMLStreamWriter.h") || __has_include("ExportMetadata.h") || \
                                                        __has_include("OXEUnicodeString.h")
#error "a private header of the library is on the host's include path"
#endif

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: host INPUT OUTPUT\n");
        return 2;
    }
    TALVXMLBuilder builder;
    OXEUnicodeString input(argv[1]);
    OXEUnicodeString output(argv[2]);
    int unused1 = 0, unused2 = 0;
    const long status = builder.convertIntoTALVXML(input, output, unused1, unused2);
    if (status < 0) {
        std::fprintf(stderr, "host: %s\n", OXEGetLastErrorText().c_str());
        return 1;
    }
#ifdef HOST_VERIFY
    talvxml::DocumentVerifier verifier;
    verifier.SetInputFolder(argv[1]);
    const talvxml::VerifyReport report = verifier.VerifyFile(std::string(argv[2]) + "/TALVXML.xml");
    for (const talvxml::VerifyProblem& problem : report.problems) {
        std::fprintf(stderr, "host: %s\n", problem.ToString().c_str());
    }
    if (!report.ok()) return 1;
    std::printf("converted and verified\n");
#else
    std::printf("converted\n");
#endif
    return 0;
}
