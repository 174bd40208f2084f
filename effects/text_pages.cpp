/*
 * Converts the font strip to display pixels, composes a page of characters on a canvas and copies
 * single canvas rows into a caller's pixel buffer. LoadFont has to run before RenderPage, which
 * copies finished glyph pixels, and RenderPage before DrawRevealRow, which reads only the canvas.
 */
#include "effects/text_pages.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pixels/pixel_format.h"

uint16_t FontGlyphs[glyphCount * glyphSize * glyphSize];
uint16_t PageCanvas[canvasSize * canvasSize];

namespace {

// Character code to glyph number, -1 for a blank cell.
constexpr std::array<int8_t, 256> BuildGlyphMap() {
    std::array<int8_t, 256> map{};
    map.fill(-1);
    for (int g = 0; g < glyphCount; ++g) {
        const char c = glyphOrder[g];
        // The cast keeps the index within 0..255 where char is signed; GlyphForCharacter casts the
        // same way.
        map[static_cast<uint8_t>(c)] = static_cast<int8_t>(g);
        if (c >= 'A' && c <= 'Z') map[static_cast<uint8_t>(c - 'A' + 'a')] = static_cast<int8_t>(g);
    }
    return map;
}

constexpr std::array<int8_t, 256> glyphMap = BuildGlyphMap();

void DrawCell(int position, int glyph) {
    // Position 25 is cell row 1, column 5, so its first pixel is 1 * 16 * 320 + 5 * 16 = 5200.
    uint16_t* cell = PageCanvas + (position / pageColumns) * glyphSize * canvasSize +
                     (position % pageColumns) * glyphSize;
    for (int r = 0; r < glyphSize; ++r) {
        uint16_t* row = cell + r * canvasSize;
        if (glyph < 0) {
            std::fill_n(row, glyphSize, textKeyColour);
        } else {
            std::memcpy(row, FontGlyphs + (glyph * glyphSize + r) * glyphSize,
                        glyphSize * sizeof(uint16_t));
        }
    }
}

}  // namespace

bool LoadFont(std::span<const uint8_t> bytes) {
    if (bytes.size() < fontMinimumSize) return false;
    const uint8_t* map = bytes.data() + tgaMapOffset;
    const uint8_t* strip = bytes.data() + tgaPixelOffset;
    for (int g = 0; g < glyphCount; ++g) {
        for (int r = 0; r < glyphSize; ++r) {
            for (int k = 0; k < glyphSize; ++k) {
                // The strip holds all glyphs side by side, while FontGlyphs stores each one whole:
                // glyph 1, row 2, column 3 moves from strip index 2 * 832 + 16 + 3 = 1683 to 18 *
                // 16 + 3 = 291.
                const uint8_t* entry = map + 3 * strip[r * fontStripWidth + g * glyphSize + k];
                FontGlyphs[(g * glyphSize + r) * glyphSize + k] =
                    PackColor(entry[2], entry[1], entry[0]);
            }
        }
    }
    return true;
}

int GlyphForCharacter(char c) { return glyphMap[static_cast<uint8_t>(c)]; }

void RenderPage(const char* text) {
    for (int a = 0; a < pageLength; ++a) DrawCell(a, GlyphForCharacter(text[a]));
}

void DrawRevealRow(int32_t row, uint16_t* pixels, size_t pitch) {
    const uint16_t* source = PageCanvas + row * canvasSize;
    auto* rows = reinterpret_cast<uint8_t*>(pixels);
    // Every row down to this one gets the same canvas line. With row counting down from 319 to 0,
    // each call leaves the lines below it finished, and the whole page stands at the end.
    for (int32_t r = 0; r <= row; ++r) {
        std::memcpy(rows + static_cast<size_t>(r) * pitch, source, canvasSize * sizeof(uint16_t));
    }
}
