/*
 * Measures the edit distance from the typed word to each known name, keeps the smallest within a
 * limit that grows with the word, and words the suggestion.
 */
#include "io/nearest_name.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

// Optimal string alignment distance.
size_t Edits(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = SameLetter(a[i - 1], b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Swapped neighbours cost one edit instead of two changes: "ab" against "ba" gets
            // min(2, d[0][0] + 1) = 1.
            if (i > 1 && j > 1 && SameLetter(a[i - 1], b[j - 2]) && SameLetter(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> NearestName(std::string_view typed,
                                       const std::vector<std::string>& names) {
    const size_t allowed = std::max<size_t>(1, typed.size() / 3);
    std::optional<std::string> nearest;
    // Starting one above the limit lets the strict comparison below both reject distant names and
    // keep the earlier of two equals. Seven typed letters allow 7 / 3 = 2 edits, so `best` starts
    // at 3.
    size_t best = allowed + 1;
    for (const std::string& name : names) {
        const size_t edits = Edits(typed, name);
        if (edits < best) {
            best = edits;
            nearest = name;
        }
    }
    return nearest;
}

std::string DidYouMean(std::string_view typed, const std::vector<std::string>& names) {
    const auto nearest = NearestName(typed, names);
    return nearest ? "; did you mean '" + *nearest + "'?" : "";
}
