// The readers of the art sources: palette files and the pixel font.
#include <gtest/gtest.h>

#include "art/art.h"
#include "io/error.h"

TEST(PaletteFile, InterpolatesRampsThroughTheirStops) {
    const Palette palette = ParsePalette(
        "# comment\n"
        "colour key 0 00298c\n"
        "ramp grey 10 5 000000 ffffff   # five greys\n"
        "ramp up 20 3 000000 ff0000 0000ff\n",
        "test.pal");
    EXPECT_EQ(palette.entries[0], (Rgb{0, 41, 140}));
    EXPECT_EQ(palette.entries[10], (Rgb{0, 0, 0}));
    EXPECT_EQ(palette.entries[12], (Rgb{128, 128, 128}));
    EXPECT_EQ(palette.entries[14], (Rgb{255, 255, 255}));
    EXPECT_EQ(palette.entries[21], (Rgb{255, 0, 0}));
    EXPECT_EQ(palette.entries[22], (Rgb{0, 0, 255}));
    EXPECT_EQ(palette.entries[15], (Rgb{0, 0, 0}));
    EXPECT_EQ(palette["grey"].At(0.0), 10);
    EXPECT_EQ(palette["grey"].At(2.0), 14);
    EXPECT_EQ(palette["grey"].At(0.5), 12);
    EXPECT_THROW(palette["none"], QuarnError);
}

TEST(PaletteFile, RefusesMalformedLines) {
    const char* bad[] = {
        "ramp a 250 10 000000 ffffff\n",           // runs past 255
        "colour a 0 000000\ncolour b 0 ffffff\n",  // entry used twice
        "colour a 0 000000\ncolour a 1 ffffff\n",  // name used twice
        "colour a 0 00gg00\n",                     // not hex
        "colour a 0 0000\n",                       // too short
        "ramp a 0 4 000000\n",                     // one stop
        "shade a 0 000000\n",                      // unknown directive
        "colour a -1 000000\n",                    // not a number
    };
    for (const char* text : bad) EXPECT_THROW(ParsePalette(text, "bad.pal"), QuarnError) << text;
}

namespace {

std::string FontText(int glyphs, const std::string& row = "############") {
    std::string text = "# test font\n";
    for (int g = 0; g < glyphs; ++g) {
        text +=
            "glyph " +
            (glyphOrder[g] == '\'' ? std::string("apostrophe") : std::string(1, glyphOrder[g])) +
            "\n";
        for (int r = 0; r < glyphRows; ++r)
            text += (g == 1 && r == 2 ? row : std::string(12, '.')) + "\n";
    }
    return text;
}

}  // namespace

TEST(FontText, ReadsTheGlyphsInStripOrder) {
    const FontShapes font = ParseFontText(FontText(52), "font.txt");
    EXPECT_TRUE(font[1].stroke[2][0]);
    EXPECT_TRUE(font[1].stroke[2][11]);
    EXPECT_FALSE(font[1].stroke[1][0]);
    EXPECT_FALSE(font[0].stroke[2][0]);
}

TEST(FontText, RefusesWhatIsNotTheFont) {
    std::string swapped = FontText(52);
    swapped.replace(swapped.find("glyph B"), 7, "glyph Q");
    const std::string cases[] = {
        FontText(51),                  // a glyph missing
        FontText(52) + "glyph X\n",    // one too many
        FontText(52, "###########"),   // a short row
        FontText(52, "#####x######"),  // a foreign character
        swapped,                       // out of order
        FontText(52).substr(0, 300),   // cut inside a glyph
    };
    for (const std::string& text : cases) EXPECT_THROW(ParseFontText(text, "font.txt"), QuarnError);
}

TEST(TextMask, GrowsStrokesAndRoundsCorners) {
    FontShapes font{};
    for (int r = 0; r < glyphRows; ++r)
        for (int c = 0; c < glyphColumns; ++c) font[0].stroke[r][c] = true;  // 'A' a full block
    const Mask mask = TextMask(font, "A B", 4.0, 4.0);
    EXPECT_EQ(mask.width, 3 * 64);
    EXPECT_EQ(mask.height, 64);
    // The block covers cell pixels 1..12 across, 4..51 at this scale, less
    // its corner pixel.
    EXPECT_TRUE(mask.At(4, 20));
    EXPECT_TRUE(mask.At(51, 20));
    EXPECT_FALSE(mask.At(3, 20));
    EXPECT_FALSE(mask.At(52, 20));
    EXPECT_FALSE(mask.At(4, 4));
    EXPECT_TRUE(mask.At(5, 4));
    EXPECT_TRUE(mask.At(4, 5));
    // A blank and a glyph without strokes draw nothing.
    for (int x = 64; x < 3 * 64; ++x)
        for (int y = 0; y < 64; ++y) ASSERT_FALSE(mask.At(x, y));
}
