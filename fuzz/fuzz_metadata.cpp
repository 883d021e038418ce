// Fuzzes the metadata reader: the input is the bytes of one metadata file. Whatever they are,
// the record holds valid UTF-8, and each time is empty or a rendered "%Y-%m-%dT%H:%M:%S.0Z".
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ExportMetadata.h"
#include "FuzzAccess.h"
#include "OXEUnicodeString.h"
#include "Utf8.h"

namespace {

// Checks the shape only, not the ranges: "2024-13-99T99:99:99.0Z" passes, while a year of five
// digits fails on the length. An empty text passes too, as a time the record does not have.
bool IsRenderedTime(std::string_view text) {
    if (text.empty()) return true;
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.0Z";
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // A 'd' in the shape takes any digit; other characters, such as the 'T' or the final
        // ".0Z", must match themselves. The sizes compared above keep text[i] in bounds.
        if (shape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i]) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talvxml::fuzz;
    static const std::string path = (ScratchFolder() / "meta.csv").string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Require(fd >= 0, "cannot write the metadata file");
    // write may take fewer bytes than asked, so each round goes on where the last one stopped. An
    // empty input skips the loop and gives the reader an empty file.
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = write(fd, data + done, size - done);
        Require(wrote > 0, "cannot write the metadata file");
        done += static_cast<std::size_t>(wrote);
    }
    close(fd);

    TALVXMLBuilder builder;
    ExportMetadata metadata;
    // The returned code is not looked at: the checks below must hold whether or not the reader
    // accepts the file.
    TALVXMLBuilderTestAccess::readMetadataFile(builder, OXEUnicodeString(path.c_str()), metadata);

    for (const OXEUnicodeString* field : {&metadata.name, &metadata.uniqueId, &metadata.description,
                                          &metadata.timeCreated, &metadata.timeModified}) {
        Require(talvxml::IsValidUtf8(field->View()), "a field is not valid UTF-8");
    }
    Require(metadata.name.View().find('"') == std::string_view::npos, "a quote in the name");
    Require(IsRenderedTime(metadata.timeCreated.View()), "timeCreated is no rendered time");
    Require(IsRenderedTime(metadata.timeModified.View()), "timeModified is no rendered time");
    return 0;
}
