// Whole numbers in a range, and one word of a few.
#include "commands/OptionChecks.h"

#include <algorithm>

namespace talvxml::cli {

CLI::Validator WholeNumber(unsigned least, unsigned most) {
    return {[least, most](const std::string& value) {
                // Nine digits at most keep std::stoul within an unsigned long of 32 bits, so it
                // cannot throw; the digit test refuses "-1" and " 7", which stoul would accept,
                // while "007" passes as 7.
                const bool digits = !value.empty() && value.size() <= 9 &&
                                    std::all_of(value.begin(), value.end(),
                                                [](char c) { return c >= '0' && c <= '9'; });
                const unsigned long number = digits ? std::stoul(value) : 0;
                if (digits && number >= least && number <= most) return std::string();
                return "'" + value + "' is not a whole number from " + std::to_string(least) +
                       " to " + std::to_string(most);
            },
            ""};
}

CLI::Validator OneOf(const std::vector<std::string>& words) {
    std::string list;
    std::string braced;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Three words read "a, b or c"; a single one stands alone.
        list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
        braced += (i == 0 ? "" : ",") + words[i];
    }
    // CLI11 takes an empty string as acceptance and other text as the error. The lambda holds
    // copies of the words and the list, as the validator outlives this call.
    return {[words, list](const std::string& value) {
                if (std::find(words.begin(), words.end(), value) != words.end()) {
                    return std::string();
                }
                return "'" + value + "' is none of " + list;
            },
            "{" + braced + "}"};
}

} // namespace talvxml::cli
