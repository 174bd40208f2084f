/*
 * Tests the page text from font file to screen: LoadFont fills FontGlyphs, RenderPage draws 400
 * characters with them onto PageCanvas, and DrawRevealRow copies a canvas row to a surface. These
 * steps meet only in global arrays and in textKeyColour. Each fixture therefore fills the arrays
 * its tests read with known patterns beforehand, so that one stage can be tested without running
 * the one before it.
 */
#include "effects/text_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pixels/pixel_format.h"

namespace {

constexpr uint16_t key = 0xF800;  // pure red in 5-6-5

// Every glyph pixel distinct from every other and from the key.
uint16_t GlyphPixel(int glyph, int i) { return static_cast<uint16_t>(glyph * 256 + i + 1); }

class Page : public testing::Test {
  protected:
    void SetUp() override {
        textKeyColour = key;
        for (int g = 0; g < glyphCount; ++g) {
            for (int i = 0; i < 256; ++i) FontGlyphs[g * 256 + i] = GlyphPixel(g, i);
        }
        // Not the key colour, so a cell that RenderPage skipped cannot pass for a blank one.
        std::fill(std::begin(PageCanvas), std::end(PageCanvas), uint16_t{0x1234});
    }

    // Checks all 256 pixels of a character cell: the glyph's, or the key for -1.
    static void ExpectCell(int position, int glyph) {
        // Position 21 is the second cell of the second row, so top and left are both 16. Within
        // the cell, i = 17 is one row down and one column in.
        const int top = (position / 20) * 16, left = (position % 20) * 16;
        for (int i = 0; i < 256; ++i) {
            const uint16_t pixel = PageCanvas[(top + i / 16) * canvasSize + left + i % 16];
            ASSERT_EQ(pixel, glyph < 0 ? key : GlyphPixel(glyph, i))
                << "cell " << position << " pixel " << i;
        }
    }
};

TEST_F(Page, CharactersMapToTheirGlyphs) {
    struct Case {
        int position;
        char c;
        int glyph;
    };
    // Letters take glyphs 0 to 25, digits 26 to 35 and punctuation 36 to 51; -1 marks an empty
    // cell. Positions 0, 19, 20, 380 and 399 also test the corners of the page and the step from
    // one row to the next.
    const Case cases[] = {
        {0, 'A', 0},      {19, 'Z', 25},  {20, '0', 26},  {21, '9', 35}, {22, ',', 36},
        {23, '.', 37},    {24, '?', 38},  {25, '!', 39},  {26, '(', 40}, {27, ')', 41},
        {28, '~', 42},    {29, '^', 43},  {30, '*', 44},  {31, '/', 45}, {32, '-', 46},
        {33, '+', 47},    {34, ':', 48},  {35, '\'', 49}, {36, '&', 50}, {37, '@', 51},
        {40, ' ', -1},    {41, '=', -1},  {42, '#', -1},  {43, '"', -1}, {44, '\x7f', -1},
        {45, '\xe9', -1},                                 // non-ASCII: blank
        {46, 'a', 0},     {47, 'z', 25},  {48, 'q', 16},  // lower case drawn as upper case
        {380, 'M', 12},   {399, 'W', 22},
    };
    std::string text(400, ' ');
    for (const Case& c : cases) text[c.position] = c.c;
    RenderPage(text.c_str());
    for (const Case& c : cases) {
        // The cast makes '\xe9' print as 233 where char is signed, instead of a negative number.
        SCOPED_TRACE(testing::Message()
                     << "character code " << int{static_cast<unsigned char>(c.c)});
        ExpectCell(c.position, c.glyph);
    }
}

TEST_F(Page, BlankPageIsAllKeyColour) {
    RenderPage(std::string(400, ' ').c_str());
    EXPECT_TRUE(std::all_of(std::begin(PageCanvas), std::end(PageCanvas),
                            [](uint16_t p) { return p == key; }));
}

TEST_F(Page, ReadsExactlyFourHundredCharactersWhateverTheyHold) {
    // No terminator after the 400 (a read past them trips the sanitizer), and
    // NULs inside are blank cells, not the end of the text.
    auto text = std::make_unique<char[]>(400);
    std::fill_n(text.get(), 400, 'B');
    text[5] = '\0';
    text[200] = '\0';
    RenderPage(text.get());
    // The cells on both sides of the NUL show that it takes up a cell of its own, without shifting
    // the text after it. Cell 399 shows that reading goes on to the last character.
    ExpectCell(4, 1);
    ExpectCell(5, -1);
    ExpectCell(6, 1);
    ExpectCell(200, -1);
    ExpectCell(399, 1);
}

class Reveal : public Page {
  protected:
    void SetUp() override {
        Page::SetUp();
        // As 31 is odd, values repeat only after 65536 pixels, so a pixel taken from a
        // neighbouring row or column is noticed.
        for (int i = 0; i < canvasSize * canvasSize; ++i)
            PageCanvas[i] = static_cast<uint16_t>(i * 31 + 5);
    }
    static constexpr uint16_t untouched = 0xFFFF;
};

// A tight surface and ones whose rows are padded (pitch in pixels here):
// the padding is never written.
TEST_F(Reveal, StretchesTheRowUpAndLeavesRowsBelow) {
    for (int pitch : {canvasSize, canvasSize + 1, canvasSize + 32}) {
        for (int32_t row : {319, 100, 0}) {
            SCOPED_TRACE(::testing::Message() << "pitch " << pitch << ", row " << row);
            std::vector<uint16_t> surface(static_cast<size_t>(pitch) * canvasSize, untouched);
            // The pitch is passed in bytes, while the loops here count it in pixels.
            DrawRevealRow(row, surface.data(), static_cast<size_t>(pitch) * sizeof(uint16_t));
            for (int y = 0; y < canvasSize; ++y) {
                for (int x = 0; x < pitch; ++x) {
                    // Row 100 of the canvas is repeated on surface rows 0 to 100, and everything
                    // below stays untouched. Row 319 covers the whole height, row 0 only the top
                    // line.
                    const bool written = y <= row && x < canvasSize;
                    const uint16_t want = written ? PageCanvas[row * canvasSize + x] : untouched;
                    ASSERT_EQ(surface[y * pitch + x], want) << "at (" << x << ", " << y << ")";
                }
            }
        }
    }
}

// A font file of the minimum size: map entry i is (blue i, green 255 - i,
// red i ^ 0x5A); strip byte n is n mod 251.
std::vector<uint8_t> FontFile() {
    // The header stays all zero and the file must still load, so the loader has to work from the
    // fixed offsets.
    std::vector<uint8_t> file(fontMinimumSize, 0);
    for (int i = 0; i < 256; ++i) {
        file[tgaMapOffset + 3 * i + 0] = static_cast<uint8_t>(i);
        file[tgaMapOffset + 3 * i + 1] = static_cast<uint8_t>(255 - i);
        file[tgaMapOffset + 3 * i + 2] = static_cast<uint8_t>(i ^ 0x5A);
    }
    for (size_t n = 0; n < fontStripWidth * glyphSize; ++n) {
        // With 251 instead of 256, bytes 256 apart differ: byte 0 holds 0 and byte 256 holds 5. An
        // offset wrong by a multiple of 256 would otherwise go unseen.
        file[tgaPixelOffset + n] = static_cast<uint8_t>(n % 251);
    }
    return file;
}

class Font : public testing::Test {
  protected:
    void SetUp() override {
        pixelFormat = AnalyseMasks(0xF800, 0x07E0, 0x001F);
        std::fill(std::begin(FontGlyphs), std::end(FontGlyphs), uint16_t{0x4321});
    }
    // Repeats the rule of FontFile to get the colour expected for a strip byte. Byte 252 holds
    // index 1, which is red 0x5B, green 254 and blue 1.
    static uint16_t Colour(size_t stripByte) {
        const auto i = static_cast<uint8_t>(stripByte % 251);
        return PackColor(static_cast<uint8_t>(i ^ 0x5A), static_cast<uint8_t>(255 - i), i);
    }
};

TEST_F(Font, GlyphsComeFromTheirStripColumns) {
    ASSERT_TRUE(LoadFont(FontFile()));
    for (int g = 0; g < glyphCount; ++g) {
        for (int r = 0; r < 16; ++r) {
            for (int k = 0; k < 16; ++k) {
                // The strip has all glyphs side by side, while FontGlyphs stores each as a block
                // of 256. Row 1, column 3 of glyph 2 moves from strip byte fontStripWidth + 35 to
                // entry 531.
                ASSERT_EQ(FontGlyphs[g * 256 + r * 16 + k], Colour(r * fontStripWidth + 16 * g + k))
                    << "glyph " << g << " row " << r << " column " << k;
            }
        }
    }
}

TEST_F(Font, TooShortLeavesTheGlyphsAsTheyWere) {
    for (size_t size : {size_t{0}, tgaHeaderSize, fontMinimumSize - 1}) {
        SCOPED_TRACE(size);
        // Cut from a good file, so its length is the only reason to refuse it. Every glyph must
        // keep its value, which means that the length is checked before anything is written.
        std::vector<uint8_t> file = FontFile();
        file.resize(size);
        EXPECT_FALSE(LoadFont(file));
        EXPECT_TRUE(std::all_of(std::begin(FontGlyphs), std::end(FontGlyphs),
                                [](uint16_t p) { return p == 0x4321; }));
    }
}

}  // namespace
