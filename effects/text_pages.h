// The text pages: a 16 x 16 bitmap font, a 20 x 20 character page drawn into
// an off-screen canvas, and the bottom-up reveal into the text surface.
// Blank cells and glyph background are textKeyColour, so only strokes show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "effects/tga_layout.h"

// The glyphs in the font strip's order. '~' is drawn as a boxed C, '^' as an
// outlined triangle for frames; lower-case letters share the upper-case glyphs.
inline constexpr std::string_view glyphOrder =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,.?!()~^*/-+:'&@";
inline constexpr int glyphCount = static_cast<int>(glyphOrder.size());
inline constexpr int glyphSize = 16;
inline constexpr int pageColumns = 20;
inline constexpr int pageRows = 20;
inline constexpr int pageLength = pageColumns * pageRows;   // characters read per page
inline constexpr int canvasSize = pageColumns * glyphSize;  // 320 pixels square

// Font bytes: a colour-mapped 8-bit TGA of 832 x 16 read at the fixed
// offsets (tga_layout.h), header ignored, first stored row the top row: 16
// rows of 832 indices.
inline constexpr size_t fontStripWidth = glyphCount * glyphSize;
inline constexpr size_t fontMinimumSize = tgaPixelOffset + fontStripWidth * glyphSize;

// Glyph g, row r (0 = top), column k at g * 256 + r * 16 + k; zero until loaded.
extern uint16_t FontGlyphs[glyphCount * glyphSize * glyphSize];

// The page being shown, 320 x 320, row-major.
extern uint16_t PageCanvas[canvasSize * canvasSize];

// Needs the display format (PackColor). Returns false, leaving FontGlyphs
// as it was, when the bytes are too short for the fixed offsets.
bool LoadFont(std::span<const uint8_t> bytes);

// Glyph number of a character, or -1 for a blank cell. Lower-case letters
// share the upper-case glyphs; anything the font lacks is blank.
int GlyphForCharacter(char c);

// Draws exactly pageLength characters, row after row; a NUL inside them is
// just a blank cell.
void RenderPage(const char* text);

// One reveal step: canvas row `row` (0..319) is written to rows 0..row of
// `pixels` (320 x 320, rows `pitch` bytes apart, at least 640, as the lock
// reports it); rows below and the bytes past each row are untouched.
void DrawRevealRow(int32_t row, uint16_t* pixels, size_t pitch);
