// What the asset builders draw into: 8-bit indexed pictures and 256-entry
// palettes made of named colour ramps, read from the palette files beside
// the assets.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct Rgb {
    uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// A run of palette entries from dark (first) to light (first + count - 1).
struct Ramp {
    int first = 0;
    int count = 1;
    // t in [0, 1], clamped; nearest entry.
    uint8_t At(double t) const;
    // The same with a 4 x 4 ordered dither at pixel (x, y), for gradients
    // that would band.
    uint8_t Dithered(double t, int x, int y) const;
};

struct Palette {
    std::array<Rgb, 256> entries{};  // entries no ramp names are black
    std::map<std::string, Ramp, std::less<>> ramps;
    const Ramp& operator[](std::string_view name) const;  // throws QuarnError
};

// Palette file, one directive per line, '#' starts a comment:
//   ramp NAME FIRST COUNT RRGGBB RRGGBB [RRGGBB ...]
//     COUNT entries from FIRST, interpolated linearly through the colour
//     stops, which are spaced evenly (the first and last entry are exactly
//     the first and last stop);
//   colour NAME INDEX RRGGBB
//     a single entry, a ramp of one.
// Ranges must lie in 0..255 and may not overlap. `origin` names the file in
// error messages.
Palette ParsePalette(std::string_view text, const std::string& origin);

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // row-major, top row first

    IndexedImage() = default;
    IndexedImage(int w, int h, uint8_t fill = 0)
        : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint8_t& At(int x, int y) { return pixels[size_t(y) * width + x]; }
    uint8_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Writes only inside the picture; drawing code may run off its edges.
    void Set(int x, int y, uint8_t index) {
        if (Contains(x, y)) At(x, y) = index;
    }
};

// A small deterministic generator (xorshift32) so builds never depend on the
// C library's rand.
struct ArtRandom {
    uint32_t state;
    explicit ArtRandom(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t Next();
    double Unit() { return (Next() >> 8) / 16777216.0; }  // [0, 1)
};
