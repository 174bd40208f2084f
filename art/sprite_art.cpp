/*
 * Draws a star-shaped glint by summing brightness terms at each pixel and cutting the sum into
 * bands: the glint ramp inside, two rim colours around it, and the key colour where the light is
 * too faint.
 */
#include <algorithm>
#include <cmath>

#include "effects/screen_layout.h"
#include "art/art.h"

double GlintAt(double dx, double dy) {
    const double r = std::hypot(dx, dy);
    auto ray = [](double along, double across, double length, double width) {
        // Clamped at zero so the ray ends at its length and the square root below stays real.
        const double fall = std::max(0.0, 1.0 - std::abs(along) / length);
        return std::exp(-std::abs(across) / width) * fall * std::sqrt(fall);
    };
    // The same offset turned by 45 degrees with lengths kept, for the two shorter diagonal rays.
    const double u = (dx + dy) * std::sqrt(0.5);
    const double w = (dx - dy) * std::sqrt(0.5);
    const double core = std::exp(-(r * r) / 40.0) * 1.4;
    const double ring = 0.35 * std::exp(-std::pow((r - 16.0) / 1.2, 2));
    return core + ring + 1.6 * (ray(dx, dy, 28.0, 1.5) + ray(dy, dx, 31.0, 1.5)) +
           ray(u, w, 19.0, 1.0) + ray(w, u, 19.0, 1.0);
}

IndexedImage DrawSprite(const Palette& palette) {
    constexpr int width = spriteArea.width, height = spriteArea.height;
    const uint8_t key = palette["key"].first;
    const uint8_t rim = palette["rim"].first;
    const uint8_t rimInner = palette["rimInner"].first;
    const Ramp& glint = palette["glint"];
    IndexedImage sprite(width, height, key);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The centre lies between columns 27 and 28, on row 30. The thresholds below are
            // tested from brightest to faintest.
            const double value = GlintAt(x - 27.5, y - 30.0);
            if (value >= 0.25)
                sprite.At(x, y) = glint.At((value - 0.25) / 0.9);
            else if (value >= 0.15)
                sprite.At(x, y) = rimInner;
            else if (value >= 0.08)
                sprite.At(x, y) = rim;
        }
    }
    return sprite;
}
