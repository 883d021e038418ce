// The batches' lock on OUTROOT on Windows: not kept. Batches there do not see each other, and one
// removes what another leaves waiting for its commit in a component's folder (docs/scaling.md).
#include "batch/BatchPresence.h"

namespace talvxml::cli {

BatchPresence::BatchPresence(const std::string& /*outRoot*/) {}

BatchPresence::~BatchPresence() = default;

bool BatchPresence::Alone() const noexcept {
    return true;
}

} // namespace talvxml::cli
