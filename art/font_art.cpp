/*
 * Sets the glyphs side by side in one strip, glyph g starting at column g * glyphSize, with a mask
 * per glyph deciding between stroke, outline and background.
 */
#include "art/art.h"

// Strokes coloured row by row, ringed by a one-pixel outline (sideways and
// diagonal neighbours), everything else the background entry.
IndexedImage DrawFontStrip(const FontShapes& font, const Palette& palette) {
    const uint8_t background = palette["background"].first;
    const uint8_t outline = palette["outline"].first;
    const Ramp& stroke = palette["stroke"];
    IndexedImage strip(int(font.size()) * glyphSize, glyphSize, background);
    for (size_t g = 0; g < font.size(); ++g) {
        Mask cell(glyphSize, glyphSize);
        // Strokes are moved one pixel right and down, leaving room for the outline above and to
        // the left.
        for (int row = 0; row < glyphRows; ++row)
            for (int column = 0; column < glyphColumns; ++column)
                if (font[g].stroke[row][column]) cell.Set(column + 1, row + 1);
        for (int y = 0; y < glyphSize; ++y) {
            for (int x = 0; x < glyphSize; ++x) {
                uint8_t& pixel = strip.At(int(g) * glyphSize + x, y);
                // Glyph row 0 lies at y = 1 and takes the ramp's first entry; nothing clamps the
                // index, so the ramp needs glyphRows entries.
                if (cell.At(x, y))
                    pixel = uint8_t(stroke.first + (y - 1));
                else if (cell.Near(x, y, 1))
                    pixel = outline;
            }
        }
    }
    return strip;
}
