// The single conversion of the command line on the library's ConvertFolder.
#include "ComponentConversion.h"

#include <talvxml/Conversion.h>
#include <talvxml/OXEStatus.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace talvxml::cli {

ComponentOutcome ConvertComponent(const std::string& input, const std::string& output,
                                  const ComponentSettings& settings) {
    ConversionOptions options;
    options.keepRejected = settings.keepRejected;
    options.strict = settings.strict;
    options.deferCommit = settings.deferCommit;
    ConversionResult result = ConvertFolder(input, output, options);

    ComponentOutcome outcome;
    outcome.documentPath = result.documentPath;
    outcome.converted = result.ok();
    outcome.uniqueId = std::move(result.uniqueId);
    outcome.pending = std::move(result.pending);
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

std::string FailureSentence(const ComponentOutcome& outcome) {
    if (outcome.errors.empty()) return outcome.failure;
    std::string sentence;
    for (std::size_t i = 0; i < outcome.errors.size() && i < kCausesNamed; ++i) {
        sentence += outcome.errors[i] + "; ";
    }
    if (outcome.errors.size() > kCausesNamed) {
        sentence.resize(sentence.size() - 2);
        sentence += " (and " + std::to_string(outcome.errors.size() - kCausesNamed) + " more); ";
    }
    return sentence + outcome.failure;
}

} // namespace talvxml::cli
