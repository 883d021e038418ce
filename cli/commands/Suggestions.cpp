// Edit distance and the choice of the names near enough to suggest.
#include "commands/Suggestions.h"

#include <algorithm>
#include <limits>

namespace talvxml::cli {

namespace {

std::string_view WithoutDashes(std::string_view name) {
    while (!name.empty() && name.front() == '-') name.remove_prefix(1);
    return name;
}

} // namespace

// Fills the table row by row: after round i, previous[j] is the distance from the first i
// characters of `a` to the first j of `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Three rows of the table: two back for a swap of neighbours.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
            // Two neighbours swapped cost one edit on top of the row two back: "jbos" to "jobs" is
            // 1, where replacements alone give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // Rotates the rows: the finished one becomes `previous`, and the oldest is left in
        // `current` to be overwritten.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::vector<std::string> SimilarNames(std::string_view typed,
                                      const std::vector<std::string>& candidates) {
    const std::string_view core = WithoutDashes(typed);
    if (core.size() < 2) return {};
    // A third of the length, rounded down, but at least one: "jbos" allows 1 edit, "verbsoe" 2.
    const std::size_t nearEnough = std::max<std::size_t>(1, core.size() / 3);
    std::size_t best = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> distances;
    for (const std::string& candidate : candidates) {
        const std::string_view name = WithoutDashes(candidate);
        // A name it begins counts as near as can be: "--dry" means "--dry-run".
        const std::size_t distance =
            name.size() > core.size() && name.substr(0, core.size()) == core
                ? 1
                : EditDistance(core, name);
        distances.push_back(distance);
        // `best` moves only for a near name; otherwise it stays at the maximum, which no distance
        // equals, so the result is empty.
        if (distance <= nearEnough) best = std::min(best, distance);
    }
    std::vector<std::string> similar;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Only names tied at the smallest distance are kept, so an exact match (0) shuts out the
        // longer names it begins (1); a candidate listed twice is named once.
        if (distances[i] == best &&
            std::find(similar.begin(), similar.end(), candidates[i]) == similar.end()) {
            similar.push_back(candidates[i]);
        }
    }
    return similar;
}

std::string DidYouMean(const std::vector<std::string>& names) {
    if (names.empty()) return "";
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += "'" + names[i] + "'";
    }
    return text + "?";
}

} // namespace talvxml::cli
