// One component's conversion with a fresh builder, for the batch and for `talvxml convert`.
#include "BatchConversion.h"

#include <talvxml/OXEStatus.h>
#include <talvxml/TALVXMLBuilder.h>

#include <exception>

namespace talvxml::cli {

bool ConvertComponent(const std::string& input, const std::string& output, std::string& reason) {
    TALVXMLBuilder builder; // a fresh one: its element numbers start at 0 on every component
    OXEUnicodeString in(input);
    OXEUnicodeString out(output);
    int unused1 = 0;
    int unused2 = 0;
    OXESetLastErrorText("");
    long status = 0;
    try {
        status = builder.convertIntoTALVXML(in, out, unused1, unused2);
    } catch (const std::exception& e) {
        reason = "conversion of '" + input + "' stopped: " + e.what();
        return false;
    }
    if (status < 0) {
        // The reason was recorded on the thread that failed: this one.
        const std::string& text = OXEGetLastErrorText();
        reason = (text.empty() ? std::string("conversion failed") : text) + " (status " +
                 std::to_string(status) + ")";
        return false;
    }
    return true;
}

} // namespace talvxml::cli
