/*
 * Setters only record names and contents in memory; nothing reaches the disk until MakeIn, which
 * is const, so one builder can fill several folders. The assembly, the parts and the metadata file
 * start with defaults that their setters replace, while With appends to a separate list that no
 * setter clears. Calls chain in any order, and the last one for a slot wins.
 */
#include "ComponentFolder.h"

#include <gtest/gtest.h>

#include <system_error>

#include "TestSupport.h"

namespace talvxml::test {

namespace fs = std::filesystem;

std::string MetadataText(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string text;
    for (const auto& [key, value] : fields) text += "\"" + key + "\";\"" + value + "\"\n";
    return text;
}

ComponentFolder::ComponentFolder()
    : assembly_{"pump.product", {}},
      parts_{{"shaft.shape3d", {}}},
      metadata_{"pump.csv", MetadataText({{"UniqueID", "vq://P1"}})} {}

ComponentFolder& ComponentFolder::Assembly(std::string name, std::string content) {
    assembly_ = {std::move(name), std::move(content)};
    return *this;
}

ComponentFolder& ComponentFolder::Parts(const std::vector<std::string>& names,
                                        const std::string& content) {
    parts_.clear();
    for (const std::string& name : names) parts_.push_back({name, content});
    return *this;
}

ComponentFolder& ComponentFolder::NumberedParts(int count, const std::string& prefix, int digits,
                                                int step) {
    parts_.clear();
    for (int i = 0; i < count; ++i) {
        std::string number = std::to_string(i * step);
        // With `digits` 5, the number 37 gets three zeros in front: 00037. A number already that
        // long is kept whole, so `digits` 0 pads nothing.
        if (number.size() < static_cast<std::size_t>(digits)) {
            number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
        }
        parts_.push_back({prefix + number + ".shape3d", {}});
    }
    return *this;
}

ComponentFolder& ComponentFolder::Metadata(std::string text, std::string name) {
    metadata_ = {std::move(name), std::move(text)};
    return *this;
}

ComponentFolder& ComponentFolder::With(std::string name, std::string content) {
    others_.push_back({std::move(name), std::move(content)});
    return *this;
}

const fs::path& ComponentFolder::MakeIn(const fs::path& folder) const {
    // The error code makes a failure here a test failure with a message, not an exception.
    std::error_code error;
    fs::create_directories(folder, error);
    EXPECT_FALSE(error) << "cannot make the folder " << Utf8(folder) << ": " << error.message();
    const auto write = [&](const File& file) {
        const fs::path path = folder / PathFromUtf8(file.name);
        // `folder` exists by now, so only a name such as sub/meta.csv needs its parent made first.
        if (file.name.find('/') != std::string::npos) fs::create_directories(path.parent_path());
        EXPECT_TRUE(WriteFile(path, file.content)) << "cannot write " << Utf8(path);
    };
    write(assembly_);
    for (const File& part : parts_) write(part);
    write(metadata_);
    for (const File& other : others_) write(other);
    return folder;
}

} // namespace talvxml::test
