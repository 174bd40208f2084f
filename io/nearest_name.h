// "Did you mean ...?" for a mistyped name: the known name nearest to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The name of `names` fewest edits away from `typed` (an insertion, a
// deletion, a change or two neighbours swapped count one each, case aside),
// when that is close enough to be a slip: at most a third of the typed
// length, and at least one edit allowed. Ties go to the earlier name.
std::optional<std::string> NearestName(std::string_view typed,
                                       const std::vector<std::string>& names);

// "; did you mean 'NAME'?", or nothing when no name is near.
std::string DidYouMean(std::string_view typed, const std::vector<std::string>& names);
