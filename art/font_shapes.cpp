/*
 * Turns a font written as text into stroke grids, and those grids into scaled pixel masks.
 * ParseFontText demands the glyphs in the order of glyphOrder, so TextMask can use a character's
 * position there as its index into the parsed font. Mask::Near then picks out the empty pixels
 * beside set ones, which is what an outline needs.
 */
#include <algorithm>
#include <cmath>
#include <sstream>

#include "art/art.h"
#include "io/error.h"

namespace {

std::string GlyphName(char c) { return c == '\'' ? "apostrophe" : std::string(1, c); }

}  // namespace

FontShapes ParseFontText(std::string_view text, const std::string& origin) {
    FontShapes font{};
    std::istringstream lines{std::string(text)};
    std::string line;
    int lineNumber = 0;
    size_t glyph = 0;
    auto fail = [&](const std::string& why) {
        throw QuarnError(origin + ":" + std::to_string(lineNumber) + ": " + why);
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        // Blank lines and '#' comments are skipped between glyphs only: the row loop reads its own
        // lines, so a stroke row starting with '#' is not taken for a comment.
        if (line.empty() || line[0] == '#') continue;
        // Has to come before glyphOrder[glyph], which would otherwise be read past the last glyph.
        if (glyph == font.size()) fail("more than " + std::to_string(font.size()) + " glyphs");
        const std::string expected = "glyph " + GlyphName(glyphOrder[glyph]);
        if (line != expected) fail("expected '" + expected + "'");
        for (int row = 0; row < glyphRows; ++row) {
            ++lineNumber;
            if (!std::getline(lines, line)) fail("glyph ends early");
            if (line.size() != size_t(glyphColumns) ||
                line.find_first_not_of("#.") != std::string::npos)
                fail("a glyph row is " + std::to_string(glyphColumns) + " of '#' and '.'");
            for (int column = 0; column < glyphColumns; ++column)
                font[glyph].stroke[row][column] = line[column] == '#';
        }
        ++glyph;
    }
    if (glyph != font.size()) fail("only " + std::to_string(glyph) + " glyphs");
    return font;
}

bool Mask::Near(int x, int y, int radius) const {
    if (At(x, y)) return false;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (At(x + dx, y + dy)) return true;
    return false;
}

Mask TextMask(const FontShapes& font, std::string_view text, double scaleX, double scaleY) {
    const int advance = int(std::lround(glyphSize * scaleX));
    Mask mask(advance * int(text.size()), int(std::lround(glyphSize * scaleY)));
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t glyph = glyphOrder.find(text[i]);
        // A character without a glyph leaves its cell blank but keeps its advance.
        if (glyph == std::string_view::npos) continue;
        const GlyphShape& shape = font[glyph];
        auto stroke = [&](int row, int column) {
            return row >= 0 && column >= 0 && row < glyphRows && column < glyphColumns &&
                           shape.stroke[row][column]
                       ? 1.0
                       : 0.0;
        };
        for (int y = 0; y < mask.height; ++y) {
            for (int x = 0; x < advance; ++x) {
                // Pixel centre in stroke-box coordinates, where stroke pixel
                // (row, column) has its centre at (column, row).
                const double gx = (x + 0.5) / scaleX - 1.0 - 0.5;
                const double gy = (y + 0.5) / scaleY - 1.0 - 0.5;
                // Floor rather than a cast: at scale 2, x = 2 gives gx = -0.25, so cx = -1 and fx
                // = 0.75; truncation would give cx = 0 and a negative weight.
                const int cx = int(std::floor(gx));
                const int cy = int(std::floor(gy));
                const double fx = gx - cx;
                const double fy = gy - cy;
                const double value =
                    (stroke(cy, cx) * (1 - fx) + stroke(cy, cx + 1) * fx) * (1 - fy) +
                    (stroke(cy + 1, cx) * (1 - fx) + stroke(cy + 1, cx + 1) * fx) * fy;
                // In that example, beside a vertical stroke in column 0, pixel 2 gets 0.75 and is
                // set, while pixel 1 gets 0.25 and stays clear.
                if (value >= 0.5) mask.Set(int(i) * advance + x, y);
            }
        }
    }
    return mask;
}
