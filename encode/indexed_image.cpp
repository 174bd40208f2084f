/*
 * Turns palette text into 256 colours plus named ramps, and picks entries from a ramp for a
 * brightness between 0 and 1. ParsePalette splits each line into words, checks the numbers and
 * colours, then fills the ramp's entries by interpolating between its stops. Any malformed,
 * overlapping or out-of-range directive throws with the origin and line number, so a caller never
 * receives a half-read palette.
 */
#include "encode/indexed_image.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>

#include "io/error.h"

uint8_t Ramp::At(double t) const {
    const double clamped = std::clamp(t, 0.0, 1.0);
    // With count 5, t = 0.6 scales to 2.4 and gives first + 2; t = 1 gives the last entry.
    return uint8_t(first + int(std::lround(clamped * (count - 1))));
}

uint8_t Ramp::Dithered(double t, int x, int y) const {
    static constexpr int bayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Thresholds run from 1/32 to 31/32, so the fraction of the scaled value decides how many
    // pixels of a 4 x 4 tile step up. At 2.4, the six cells holding 10 to 15 give step 3 and the
    // other ten give step 2.
    const double threshold = (bayer[y & 3][x & 3] + 0.5) / 16.0;
    const double scaled = std::clamp(t, 0.0, 1.0) * (count - 1);
    const int step = std::min(count - 1, int(std::floor(scaled + threshold)));
    return uint8_t(first + step);
}

// The returned reference points into the map, so it must not outlive the palette.
const Ramp& Palette::operator[](std::string_view name) const {
    const auto found = ramps.find(name);
    if (found == ramps.end()) throw QuarnError("palette has no ramp '" + std::string(name) + "'");
    return found->second;
}

namespace {

Rgb ParseHexColour(const std::string& word, const std::string& where) {
    // Every character is checked first because stoul by itself would accept a sign, leading blanks
    // or a 0x prefix.
    if (word.size() != 6 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw QuarnError(where + ": colour '" + word + "' is not RRGGBB");
    const unsigned long value = std::stoul(word, nullptr, 16);
    return Rgb{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

int ParseNumber(const std::string& word, const std::string& where) {
    // Three digits at most keep stoi from overflowing; ParsePalette checks the range once it knows
    // both first and count.
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos ||
        word.size() > 3)
        throw QuarnError(where + ": '" + word + "' is not a number 0..255");
    return std::stoi(word);
}

Rgb Interpolate(const std::vector<Rgb>& stops, int entry, int count) {
    // A single entry would divide by zero below. Longer ramps arrive with at least two stops,
    // which stops.size() - 2 relies on.
    if (count == 1) return stops.front();
    const double position = double(entry) * double(stops.size() - 1) / double(count - 1);
    // Entry 3 of 5 over three stops sits at 1.5, halfway between stops 1 and 2. The last entry
    // sits exactly on the last stop, so low is held one below it and f becomes 1.
    const size_t low = std::min(stops.size() - 2, size_t(position));
    const double f = position - double(low);
    auto mix = [f](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * f)); };
    const Rgb& a = stops[low];
    const Rgb& b = stops[low + 1];
    return Rgb{mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
}

}  // namespace

Palette ParsePalette(std::string_view text, const std::string& origin) {
    Palette palette;
    std::array<bool, 256> used{};
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        if (w.empty()) continue;
        const std::string where = origin + ":" + std::to_string(lineNumber);
        Ramp ramp;
        std::vector<Rgb> stops;
        if (w[0] == "ramp" && w.size() >= 6) {
            ramp = Ramp{ParseNumber(w[2], where), ParseNumber(w[3], where)};
            for (size_t i = 4; i < w.size(); ++i) stops.push_back(ParseHexColour(w[i], where));
        } else if (w[0] == "colour" && w.size() == 4) {
            ramp = Ramp{ParseNumber(w[2], where), 1};
            stops.push_back(ParseHexColour(w[3], where));
        } else {
            throw QuarnError(
                where +
                ": expected 'ramp NAME FIRST COUNT COLOURS...' or 'colour NAME INDEX COLOUR'");
        }
        // This has to precede the loop below, which indexes used and entries without further
        // checks. first cannot be negative, since ParseNumber takes digits only.
        if (ramp.count < 1 || ramp.first + ramp.count > 256)
            throw QuarnError(where + ": entries run past 255");
        if (palette.ramps.count(w[1])) throw QuarnError(where + ": ramp '" + w[1] + "' named twice");
        for (int i = 0; i < ramp.count; ++i) {
            if (used[ramp.first + i])
                throw QuarnError(where + ": entry " + std::to_string(ramp.first + i) + " used twice");
            used[ramp.first + i] = true;
            palette.entries[ramp.first + i] = Interpolate(stops, i, ramp.count);
        }
        palette.ramps.emplace(w[1], ramp);
    }
    return palette;
}

// The new state is also the result. Zero would stay zero for good, which is why the constructor
// replaces a zero seed with 1; from state 1 the first result is 270369.
uint32_t ArtRandom::Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
