// A host application: converts the folder in argv[1] into argv[2]/TALVXML.xml and checks it.
#include <talvxml/DocumentVerifier.h>
#include <talvxml/OXEStatus.h>
#include <talvxml/TALVXMLBuilder.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    // The program name counts too, so two arguments make argc 3. Exit code 2 marks wrong usage, 1
    // a failed conversion or check.
    if (argc != 3) {
        std::fprintf(stderr, "usage: consumer INPUT OUTPUT\n");
        return 2;
    }
    TALVXMLBuilder builder;
    OXEUnicodeString input(argv[1]);
    OXEUnicodeString output(argv[2]);
    int unused1 = 0, unused2 = 0;
    const long status = builder.convertIntoTALVXML(input, output, unused1, unused2);
    // Only a negative status stops the run; zero and positive values go on to the check.
    if (status < 0) {
        std::fprintf(stderr, "consumer: %s\n", OXEGetLastErrorText().c_str());
        return 1;
    }
    talvxml::DocumentVerifier verifier;
    verifier.SetInputFolder(argv[1]);
    // With "out" as argv[2] this opens "out/TALVXML.xml", so the name must match the file the
    // conversion writes.
    const talvxml::VerifyReport report = verifier.VerifyFile(std::string(argv[2]) + "/TALVXML.xml");
    for (const talvxml::VerifyProblem& problem : report.problems) {
        std::fprintf(stderr, "consumer: %s\n", problem.ToString().c_str());
    }
    // Tested after the loop, so a failing run has already listed its problems on stderr.
    if (!report.ok()) return 1;
    std::printf("converted and verified\n");
    return 0;
}
