// The component folders the tests convert, made by one builder: an assembly file, part files, a
// metadata CSV file and whatever else a test puts beside them.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace talvxml::test {

// The text of a metadata file: a line "key";"value" for each field, in the order given.
std::string MetadataText(const std::vector<std::pair<std::string, std::string>>& fields);

// A component folder as a parts provider delivers it. Made with no settings it is the usual small
// pump: the assembly pump.product, the part shaft.shape3d and the metadata file pump.csv with the
// unique identifier vq://P1 (the assembly and the part empty). Each setting replaces what it
// names and returns the builder, so that a test names only what it needs different:
//
//     ComponentFolder().Assembly("gearbox.product").NumberedParts(3, "part").MakeIn(in.path());
//
// Names are UTF-8 and may name a sub-folder ("sub/meta.csv").
class ComponentFolder {
public:
    ComponentFolder();

    // The assembly file, in place of pump.product.
    ComponentFolder& Assembly(std::string name, std::string content = {});
    // The part files, each with `content`, in place of those before ({} for none).
    ComponentFolder& Parts(const std::vector<std::string>& names, const std::string& content = {});
    // `count` empty part files in place of those before, named `prefix`, the number i * `step`
    // (i from 0; zero-padded to `digits` digits) and ".shape3d": "part00037.shape3d".
    ComponentFolder& NumberedParts(int count, const std::string& prefix, int digits = 0,
                                   int step = 1);
    // The metadata file's text, and its name, in place of pump.csv's.
    ComponentFolder& Metadata(std::string text, std::string name = "pump.csv");
    // One more entry of the folder beside those (a note, a second metadata file, a name the
    // test is about).
    ComponentFolder& With(std::string name, std::string content = {});

    // Makes `folder` (and the folders on the way) and writes every file into it; a file that
    // cannot be written fails the test. Returns `folder`.
    const std::filesystem::path& MakeIn(const std::filesystem::path& folder) const;

private:
    struct File {
        std::string name;
        std::string content;
    };
    File assembly_;
    std::vector<File> parts_;
    File metadata_;
    std::vector<File> others_;
};

} // namespace talvxml::test
