#include <cmath>
#include <numbers>

#include "resources/art/art.h"

// A plasma over an egg-crate of 4 x 4 soft cells. Every term is a sine with
// a whole number of periods across 256 texels, so the texture tiles without
// a seam both ways, and the detail is coarse enough to survive the warp's
// minification (about five texels per screen pixel).
IndexedImage DrawTexture(const Palette& palette) {
    const Ramp& cycle = palette["cycle"];
    constexpr int size = 256;
    constexpr double turn = 2.0 * std::numbers::pi / size;
    IndexedImage texture(size, size);
    for (int v = 0; v < size; ++v) {
        for (int u = 0; u < size; ++u) {
            const double cells = std::sin(4 * turn * u) * std::sin(4 * turn * v);
            const double plasma = std::sin(turn * (u + 2 * v)) + std::sin(turn * (3 * u - v) + 1.3) +
                                  std::sin(2 * turn * (u - v)) * 0.5 + std::cos(turn * 5 * u + std::sin(turn * v) * 2);
            double t = 0.35 * cells + 0.16 * plasma + 0.5;
            t -= std::floor(t);
            texture.At(u, v) = cycle.Dithered(t, u, v);
        }
    }
    return texture;
}
