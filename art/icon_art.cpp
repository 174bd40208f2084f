/*
 * Paints an icon as palette indices in two passes: the shaded disc with its rim first, then the
 * letter's mask and outline over it, so the order of the passes matters.
 */
#include <cmath>

#include "art/art.h"

// A blue disc lit from the top left with the font's Z on it.
IconImage DrawIcon(const FontShapes& font, const Palette& palette, int size) {
    const Ramp& disc = palette["disc"];
    const Ramp& letter = palette["letter"];
    const uint8_t outline = palette["outline"].first;
    IconImage icon{IndexedImage(size, size, palette["clear"].first), {}};
    // The icon carries just these 16 colours, so the indices drawn below need to lie under 16.
    for (int i = 0; i < 16; ++i) icon.colours[i] = palette.entries[i];
    const double centre = size / 2.0;
    const double radius = size / 2.0 - 0.5;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            const double r = std::hypot(dx, dy);
            if (r > radius) continue;
            // Runs from about 1.09 at the top left edge, through 0.55 at the centre, to about 0.01
            // at the bottom right.
            const double light = 0.55 - (dx + dy) / (2.6 * radius);
            icon.picture.At(x, y) = r > radius - 1.2 ? outline : disc.At(light);
        }
    }
    const double scale = size / 25.0;
    const Mask z = TextMask(font, "Z", scale, scale);
    const int left = int(std::lround(centre - z.width / 2.0 + scale * 0.5));
    const int top = int(std::lround(centre - z.height / 2.0 + scale * 0.5));
    for (int y = 0; y < z.height; ++y) {
        // The letter's ramp runs from 0 on the mask's top row to 1 on its last, which needs a mask
        // at least two rows high.
        for (int x = 0; x < z.width; ++x) {
            if (z.At(x, y))
                icon.picture.Set(left + x, top + y, letter.At(double(y) / (z.height - 1)));
            else if (z.Near(x, y, 1))
                icon.picture.Set(left + x, top + y, outline);
        }
    }
    return icon;
}

std::vector<IconImage> DrawIcons(const FontShapes& font, const Palette& palette) {
    return {DrawIcon(font, palette, 32), DrawIcon(font, palette, 16)};
}
