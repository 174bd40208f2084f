#include <cmath>
#include <numbers>

#include "art/art.h"

// A plasma over an egg-crate of 2 x 2 soft cells. Every term is a sine with
// a whole number of periods across 256 texels, so the texture tiles without
// a seam both ways, and nothing is finer than the warp's minification can
// keep (five to eight texels per screen pixel at the usual zooms).
IndexedImage DrawTexture(const Palette& palette) {
    const Ramp& cycle = palette["cycle"];
    constexpr int size = 256;
    constexpr double turn = 2.0 * std::numbers::pi / size;
    IndexedImage texture(size, size);
    for (int v = 0; v < size; ++v) {
        for (int u = 0; u < size; ++u) {
            const double cells = std::sin(turn * u) * std::sin(turn * v);
            const double plasma = std::sin(turn * (u + v)) + std::sin(turn * (u - 2 * v) + 1.3) +
                                  0.5 * std::cos(turn * u + std::sin(turn * v) * 2);
            double t = 0.45 * cells + 0.12 * plasma + 0.5;
            t -= std::floor(t);
            texture.At(u, v) = cycle.Dithered(t, u, v);
        }
    }
    return texture;
}
