// Writes, when the program is built, what is made of its commands' App for a Unix system:
//   talvxml_manual page TEMPLATE OUT [COMMAND]   a man page: TEMPLATE with the synopsis and the
//                                                options of COMMAND (of the program without it)
//   talvxml_manual completion OUT                the bash completion
#include <CLI/CLI.hpp>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Version.h"
#include "commands/CommandLine.h"
#include "commands/Commands.h"
#include "manual/BashCompletion.h"
#include "manual/ManualPage.h"

namespace {

int Usage() {
    std::cerr << "usage: talvxml_manual page TEMPLATE OUT [COMMAND] | completion OUT\n";
    return 2;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write '" + path + "'");
}

} // namespace

int main(int argc, char** argv) {
    try {
        CLI::App program;
        talvxml::cli::Action action;
        talvxml::cli::DefineProgram(program, action);
        const std::string what = argc > 1 ? argv[1] : "";
        if (what == "completion" && argc == 3) {
            WriteFile(argv[2], talvxml::cli::BashCompletion(program));
            return 0;
        }
        if (what == "page" && (argc == 4 || argc == 5)) {
            const CLI::App* command = &program;
            if (argc == 5) command = talvxml::cli::FindCommand(program, argv[4]);
            if (command == nullptr) throw std::runtime_error(std::string("no command ") + argv[4]);
            std::ifstream in(argv[2], std::ios::binary);
            std::stringstream page;
            page << in.rdbuf();
            if (!in) throw std::runtime_error(std::string("cannot read '") + argv[2] + "'");
            WriteFile(argv[3],
                      talvxml::cli::FillManualPage(page.str(), *command, talvxml::kVersion));
            return 0;
        }
        return Usage();
    } catch (const std::exception& e) {
        std::cerr << "talvxml_manual: " << e.what() << '\n';
        return 1;
    }
}
