// The single conversion of the command line on the library's ConvertFolder.
#include "ComponentConversion.h"

#include <talvxml/Conversion.h>
#include <talvxml/OXEStatus.h>

#include <filesystem>
#include <system_error>

namespace talvxml::cli {

ComponentOutcome ConvertComponent(const std::string& input, const std::string& output,
                                  const ComponentSettings& settings) {
    ConversionOptions options;
    options.keepRejected = settings.keepRejected;
    options.strict = settings.strict;
    const ConversionResult result = ConvertFolder(input, output, options);

    ComponentOutcome outcome;
    outcome.documentPath = result.documentPath;
    outcome.converted = result.ok();
    if (!result.ok() && result.status != OXE_E_REJECTED) {
        // The run itself failed; what the scan found so far is not the whole story.
        outcome.failure = result.reason + " (status " + std::to_string(result.status) + ")";
        return outcome;
    }
    for (const Finding& finding : result.findings) {
        // Refused, a finding that refused it is an error; written, every finding is a warning.
        const bool refused = !outcome.converted && (finding.cause || settings.strict);
        (refused ? outcome.errors : outcome.warnings).push_back(finding.message);
    }
    if (!outcome.converted) {
        // An earlier document is named only when there is one.
        std::error_code error;
        const bool earlier =
            std::filesystem::exists(std::filesystem::symlink_status(result.documentPath, error));
        outcome.failure = result.reason +
                          (earlier ? "; '" + result.documentPath + "' is left as it was" : "") +
                          (result.CauseCount() > 0 ? " (--keep-rejected writes it anyway)"
                                                   : " (without --strict it is written)");
    }
    return outcome;
}

bool ConvertComponent(const std::string& input, const std::string& output, std::string& reason) {
    const ComponentOutcome outcome = ConvertComponent(input, output, ComponentSettings{});
    if (outcome.converted) return true;
    reason = outcome.failure;
    if (!outcome.errors.empty()) {
        reason = outcome.errors.front();
        if (outcome.errors.size() > 1) {
            reason += " (and " + std::to_string(outcome.errors.size() - 1) + " more)";
        }
        reason += "; the document is not written";
    }
    return false;
}

} // namespace talvxml::cli
