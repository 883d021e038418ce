// "Did you mean": the names of commands and options closest to one that was mistyped, by edit
// distance, as git suggests a command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talvxml::cli {

// The number of single-character insertions, removals, replacements and swaps of neighbours that
// turn `a` into `b` (the optimal string alignment distance).
std::size_t EditDistance(std::string_view a, std::string_view b);

// The names among `candidates` that `typed` most likely meant, in the candidates' order: those
// nearest to it when they are near enough (about one edit in three characters), and those it
// begins. Leading dashes count for nothing, so "-verbose" finds "--verbose"; a name of one
// character finds nothing, as every short option is one edit from it. Empty when none is near.
std::vector<std::string> SimilarNames(std::string_view typed,
                                      const std::vector<std::string>& candidates);

// "; did you mean 'convert'?" or "; did you mean '--verbose' or '--verify'?", or "" when
// `names` is empty.
std::string DidYouMean(const std::vector<std::string>& names);

} // namespace talvxml::cli
