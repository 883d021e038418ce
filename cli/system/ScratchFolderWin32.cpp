// The checker's scratch folder on Windows: none is made (the checker makes its own folder where
// GetTempPathW says, and takes it away itself).
#include "system/ScratchFolder.h"

namespace talvxml::cli {

ScratchFolder::ScratchFolder(SignalGuard& guard) : guard_(guard), slot_(guard.Reserve(kSlots)) {}

ScratchFolder::~ScratchFolder() = default;

} // namespace talvxml::cli
