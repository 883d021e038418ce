// One table of the UniqueIDs seen, the first component of each.
#include "batch/UniqueIds.h"

namespace talvxml::cli {

std::size_t UniqueIds::Note(std::size_t index, std::string_view uniqueId, std::size_t none) {
    if (uniqueId.empty()) return none;
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto [at, inserted] = first_.try_emplace(std::string(uniqueId), index);
    return inserted || at->second == index ? none : at->second;
}

} // namespace talvxml::cli
