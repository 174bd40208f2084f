// The drawing code of the intro's pictures. Each Draw function is a pure
// function of its sources (palette, font shapes), so a build is repeatable
// byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encode/ico_writer.h"
#include "encode/indexed_image.h"
#include "effects/text_pages.h"

inline constexpr int glyphRows = 13;     // stroke box height, placed at row 1 of a cell
inline constexpr int glyphColumns = 12;  // stroke box width, placed at column 1

struct GlyphShape {
    bool stroke[glyphRows][glyphColumns]{};
};
// The glyphs in glyphOrder, as font.txt describes them (the apostrophe is
// named "apostrophe" there).
using FontShapes = std::array<GlyphShape, glyphCount>;

// Throws QuarnError naming `origin` and the line on anything malformed.
FontShapes ParseFontText(std::string_view text, const std::string& origin);

// A yes/no picture; reads outside it are "no".
struct Mask {
    int width = 0, height = 0;
    std::vector<uint8_t> on;
    Mask(int w, int h) : width(w), height(h), on(size_t(w) * h, 0) {}
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && on[size_t(y) * width + x];
    }
    void Set(int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height) on[size_t(y) * width + x] = 1;
    }
    // True where the mask is off but some pixel within `radius` (square) is on.
    bool Near(int x, int y, int radius) const;
};

// `text` in the font's shapes, each stroke pixel grown to scaleX by scaleY
// pixels and the corners rounded (the shape is sampled bilinearly and
// thresholded). One cell per character; characters without a glyph leave
// their cell empty.
Mask TextMask(const FontShapes& font, std::string_view text, double scaleX, double scaleY);

// Brightness at (dx, dy) from the centre of a four-pointed glint with shorter
// diagonal rays and a faint ring, 31 pixels from centre to tip: 0 far away,
// 1 and more in the core. The sprite is one; the logo wears smaller ones.
double GlintAt(double dx, double dy);

IndexedImage DrawFontStrip(const FontShapes& font, const Palette& palette);
IndexedImage DrawBackground(const FontShapes& font, const Palette& palette);
IndexedImage DrawSprite(const Palette& palette);
IndexedImage DrawTexture(const Palette& palette);
// The program icon at `size` x `size` pixels; DrawIcons gives the icon
// file's 32 and 16 pixel images.
IconImage DrawIcon(const FontShapes& font, const Palette& palette, int size);
std::vector<IconImage> DrawIcons(const FontShapes& font, const Palette& palette);
