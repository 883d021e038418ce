// The checker's scratch folder on POSIX: mkdtemp in TMPDIR (or /tmp), TMPDIR set to it.
#include <stdlib.h>

#include <cstdlib>

#include "system/ScratchFolder.h"

namespace talvxml::cli::scratch {

std::string MakePrivateFolder() {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    if (pattern.back() != '/') pattern += '/';
    pattern += "talvxml-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

std::optional<std::string> TemporaryFolderVariable() {
    const char* value = std::getenv("TMPDIR");
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void SetTemporaryFolderVariable(const std::optional<std::string>& value) {
    if (value) {
        setenv("TMPDIR", value->c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

} // namespace talvxml::cli::scratch
