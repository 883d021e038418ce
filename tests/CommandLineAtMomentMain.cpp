// The command line's own code stopped at a moment, for the tests on Windows, where a child is a
// program of its own (on POSIX the tests fork and stop it from inside, RunCommandLineInChild).
// When the checker's own conversion of a folder (in the temporary folder, TMP) opens a metadata
// file, the program creates the file that the environment variable TALVXML_TEST_MOMENT_FILE
// names, and allocates and frees there until it is ended, as by a control event. It is a test's
// program, never installed.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "PlatformFaults.h"
#include "commands/CommandLine.h"
#include "output/Console.h"

namespace {

// What the busy thread allocates, kept where the compiler cannot see it unused.
void* volatile held = nullptr;

bool TemporaryFolderHoldsTheCheckersConversion() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().wstring().starts_with(L"talvxml-verify-")) return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (const wchar_t* marker = _wgetenv(L"TALVXML_TEST_MOMENT_FILE"); marker != nullptr) {
        const std::filesystem::path file = marker;
        talvxml::faults::SetMetadataFaults([file](std::string_view) {
            if (TemporaryFolderHoldsTheCheckersConversion()) {
                std::ofstream(file) << "reached\n";
                // Busy on the heap until it is ended: a thread suspended now most likely holds
                // the heap's lock, which whatever ends the process must then not need.
                for (;;) {
                    held = std::malloc(64);
                    std::free(held);
                }
            }
            return talvxml::faults::MetadataFault{};
        });
    }
    talvxml::cli::PrepareOutput();
    return talvxml::cli::RunCommandLine(talvxml::cli::Utf8Arguments(argc, argv));
}
