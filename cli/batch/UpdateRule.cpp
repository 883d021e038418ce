// --update's rule on the scan of a component's folder.
#include "batch/UpdateRule.h"

#include <talvxml/Conversion.h>

#include <utility>

namespace talvxml::cli {

UpdateScan ScanForUpdate(const PlannedComponent& component, bool strict, bool keepRejected) {
    ConversionOptions options;
    options.scanOnly = true;
    ConversionResult scan = ConvertFolder(component.input, component.outputFolder, options);
    UpdateScan result;
    result.scanned = scan.ok();
    for (const Finding& finding : scan.findings) {
        // With `strict` every finding refuses; otherwise only one with a cause does, and
        // `keepRejected` lifts that. When both are set, `strict` wins.
        if (strict || (finding.cause && !keepRejected)) result.refuses = true;
    }
    result.uniqueId = std::move(scan.uniqueId);
    return result;
}

bool SkippedByUpdate(bool upToDate, const UpdateScan& scan, bool strict, bool hasTwin) {
    // A failed scan prevents the skip even when no finding refuses; a twin counts only under
    // `strict`.
    return upToDate && scan.scanned && !scan.refuses && !(strict && hasTwin);
}

} // namespace talvxml::cli
