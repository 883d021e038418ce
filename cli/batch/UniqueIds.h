// The UniqueIDs of a batch's components, to tell when two give the same one: their documents'
// identifiers and integrity keys would then collide in the system that imports both.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace talvxml::cli {

class UniqueIds {
public:
    // Records that component `index` gives `uniqueId`. Returns the component that recorded it
    // first, when that is another one; otherwise (also for an empty UniqueID, which is a warning
    // of its own) `none`. From any thread.
    std::size_t Note(std::size_t index, std::string_view uniqueId, std::size_t none);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::size_t> first_; // guarded by mutex_
};

} // namespace talvxml::cli
