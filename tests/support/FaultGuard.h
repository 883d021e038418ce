// A fault seam of the platform armed for as long as a test needs it: the guard sets the seam
// when it is made and sets it back to its harmless value when it goes, also when a failed
// assertion ends the test early, so that no fault outlives the test that put it in.
#pragma once

#include <utility>

#include "PLMBasicFileUtilities.h"
#include "PlatformFaults.h"

namespace talvxml::test {

// `Set` is the seam's setter; `kOff` the value with which it puts no fault in. A guard is made
// with the value that arms the seam.
template <auto Set, auto kOff>
class FaultGuard {
public:
    template <typename Armed>
    explicit FaultGuard(Armed&& armed) {
        Set(std::forward<Armed>(armed));
    }
    ~FaultGuard() { Set(kOff); }
    FaultGuard(const FaultGuard&) = delete;
    FaultGuard& operator=(const FaultGuard&) = delete;
};

// A seam that is only on or off: the guard turns it on.
template <auto Set>
class FaultSwitchGuard : public FaultGuard<Set, false> {
public:
    FaultSwitchGuard() : FaultGuard<Set, false>(true) {}
};

// Documents written by the factory's writers, in place of the file writer.
using WriterFactoryGuard = FaultGuard<&PLMBasicFileUtilities::SetWriterFactory, nullptr>;
// Faults in opening and reading metadata files.
using MetadataFaultGuard = FaultGuard<&talvxml::faults::SetMetadataFaults, nullptr>;
// Every SHA-256 digest fails.
using DigestFaultGuard = FaultSwitchGuard<&talvxml::faults::SetDigestFails>;
// Flushing a folder or a file system fails with EIO.
using FolderFlushFaultGuard = FaultSwitchGuard<&talvxml::faults::SetFolderFlushFails>;
// Documents written as on a file system without unnamed files: under their temporary names from
// the start.
using NamedFilesGuard = FaultSwitchGuard<&talvxml::faults::SetUnnamedFilesUnavailable>;

} // namespace talvxml::test
