// --update: whether a component is skipped, one rule for the batch's run and its --dry-run. A
// component is skipped when its document is up to date (DocumentIsUpToDate: stamped by a
// conversion that saw the folder as it is now), the scan of its folder now finds nothing that
// would refuse its document in this run (a cause without --keep-rejected, any finding with
// --strict: a document kept by --keep-rejected is no success of a run without it), and, with
// --strict, no other component of the batch gives its UniqueID (then both fail, skipped or not).
#pragma once

#include <string>

#include "batch/BatchEngine.h"

namespace talvxml::cli {

// What the scan of a component's folder (its listing and its metadata, nothing written) tells
// --update.
struct UpdateScan {
    bool scanned = false; // the folder could be listed and its metadata read
    bool refuses = false; // it finds what would refuse the document in this run
    std::string uniqueId; // the UniqueID its metadata gives
};

// Scans the folder of `component` for --update (ConvertFolder with scanOnly).
UpdateScan ScanForUpdate(const PlannedComponent& component, bool strict, bool keepRejected);

// The rule: skipped when up to date, scanned without a refusal, and (`strict`) without a twin.
bool SkippedByUpdate(bool upToDate, const UpdateScan& scan, bool strict, bool hasTwin);

} // namespace talvxml::cli
