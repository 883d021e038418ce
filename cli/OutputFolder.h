// The output folder of `talvxml convert`: made with its missing parents, and taken away again
// when the conversion fails, so that a failed run leaves no folder behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace talvxml::cli {

class OutputFolder {
public:
    // Makes `folder` and whichever of its parents are missing. Returns "" or, after taking back
    // what it made, why it cannot: "cannot create output folder '<folder>': <reason>".
    std::string Make(const std::filesystem::path& folder);
    // Removes the folders that Make made, innermost first, each only while it is empty.
    void RemoveMade();

private:
    std::vector<std::filesystem::path> made_; // outermost first
};

} // namespace talvxml::cli
