// `talvxml convert`: one component folder into OUTPUT/TALVXML.xml.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "OXEStatus.h"
#include "TALVXMLBuilder.h"
#include "TraceLog.h"

namespace talvxml::cli {

namespace {

struct ConvertOptions {
    std::string input;
    std::string output;
    bool verbose = false;
};

int RunConvert(const ConvertOptions& options) {
    std::error_code error;
    std::filesystem::create_directories(options.output, error);
    if (error) {
        std::cerr << "talvxml: cannot create output folder '" << options.output
                  << "': " << error.message() << '\n';
        return kExitFailure;
    }
    if (options.verbose) {
        TraceLog::SetSink([](std::string_view line) {
            std::string text(line);
            text += '\n';
            std::cerr << text << std::flush;
        });
    }
    TALVXMLBuilder builder;
    OXEUnicodeString input(options.input);
    OXEUnicodeString output(options.output);
    int unused1 = 0;
    int unused2 = 0;
    OXESetLastErrorText("");
    long status = 0;
    try {
        status = builder.convertIntoTALVXML(input, output, unused1, unused2);
    } catch (const std::exception& e) {
        TraceLog::SetSink(nullptr);
        std::cerr << "talvxml: conversion of '" << options.input << "' stopped: " << e.what() << '\n';
        return kExitFailure;
    }
    TraceLog::SetSink(nullptr);
    if (status < 0) {
        const std::string& reason = OXEGetLastErrorText();
        std::cerr << "talvxml: " << (reason.empty() ? "conversion failed" : reason)
                  << " (status " << status << ")\n";
        return kExitFailure;
    }
    std::cout << (std::filesystem::path(options.output) / "TALVXML.xml").string() << '\n';
    return kExitOk;
}

} // namespace

void AddConvertCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* convert = app.add_subcommand(
        "convert", "Convert one component folder into OUTPUT/TALVXML.xml");
    convert->add_option("INPUT", options->input,
                        "Folder with the component's assembly (*uct), part and metadata (*csv) files")
        ->required();
    convert->add_option("OUTPUT", options->output,
                        "Folder that receives TALVXML.xml (created with its parents if missing)")
        ->required();
    convert->add_flag("-v,--verbose", options->verbose,
                      "Print the conversion's trace lines on stderr");
    convert->footer(
        "On success the document's path is printed on stdout. On failure one line on stderr\n"
        "names the path and the reason, the exit code is 1, and an earlier TALVXML.xml in\n"
        "OUTPUT stays as it was.");
    convert->callback([options, &action] { action = [options] { return RunConvert(*options); }; });
}

} // namespace talvxml::cli
