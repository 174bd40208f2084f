/*
 * Checks how channel masks become shifts, widths and scales, and how PackColor uses them to turn
 * 8-bit channels into one pixel. Most tests pass a format explicitly; the last two set the global
 * pixelFormat, which the short PackColor and PackPalette read, and put a default value back at the
 * end so no later test inherits theirs.
 */
#include "pixels/pixel_format.h"

#include <gtest/gtest.h>

namespace {

const PixelFormatInfo rgb565 = AnalyseMasks(0xF800, 0x07E0, 0x001F);
const PixelFormatInfo rgb555 = AnalyseMasks(0x7C00, 0x03E0, 0x001F);

uint16_t Pack(const PixelFormatInfo& f, KeyTriple t) {
    return PackColor(f, t.red, t.green, t.blue);
}

TEST(PixelFormat, UsualLayoutsAnalyse) {
    EXPECT_EQ(rgb565.redShift, 11);
    EXPECT_EQ(rgb565.greenShift, 5);
    EXPECT_EQ(rgb565.blueShift, 0);
    EXPECT_EQ(rgb565.redWidth, 5);
    EXPECT_EQ(rgb565.greenWidth, 6);
    EXPECT_EQ(rgb565.blueWidth, 5);
    EXPECT_FLOAT_EQ(rgb565.redScale, 8.0f);
    EXPECT_FLOAT_EQ(rgb565.greenScale, 4.0f);
    EXPECT_EQ(rgb555.redShift, 10);
    EXPECT_EQ(rgb555.greenWidth, 5);
    EXPECT_FLOAT_EQ(rgb555.greenScale, 8.0f);
}

TEST(PixelFormat, MaskCornerCases) {
    struct Case {
        uint32_t mask;
        uint16_t shift, high, width;
        float scale;
    };
    // The width is high - shift + 1 and the scale 256 / 2^width: bits 12 to 23 give width 12 and
    // 256 / 4096 = 0.0625.
    const Case cases[] = {
        {0x00000000u, 0, 0, 1, 128.0f},      // empty mask
        {0x80000000u, 31, 31, 1, 128.0f},    // bit 31
        {0x00000001u, 0, 0, 1, 128.0f},      // bit 0 alone
        {0x00F0F000u, 12, 23, 12, 0.0625f},  // a hole counts in the width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(LowestSetBit(c.mask), c.shift);
        EXPECT_EQ(HighestSetBit(c.mask), c.high);
        const PixelFormatInfo f = AnalyseMasks(c.mask, 0, 0);
        EXPECT_EQ(f.redShift, c.shift);
        EXPECT_EQ(f.redHighBit, c.high);
        EXPECT_EQ(f.redWidth, c.width);
        EXPECT_FLOAT_EQ(f.redScale, c.scale);
    }
}

TEST(PixelFormat, WorkedColourValues) {
    // 0x0151 holds green 10 and blue 17. With 5-bit green the same colour has green 5, which gives
    // 0x00B1.
    EXPECT_EQ(Pack(rgb565, spriteKeyTriple), 0x0151);
    EXPECT_EQ(Pack(rgb565, overlayKeyTriple), 0x0151);
    EXPECT_EQ(Pack(rgb565, textKeyTriple), 0xF800);
    EXPECT_EQ(PackColor(rgb565, 255, 255, 255), 0xFFFF);
    EXPECT_EQ(Pack(rgb555, spriteKeyTriple), 0x00B1);
    EXPECT_EQ(Pack(rgb555, overlayKeyTriple), 0x00B1);
    EXPECT_EQ(Pack(rgb555, textKeyTriple), 0x7C00);
    EXPECT_EQ(PackColor(rgb555, 255, 255, 255), 0x7FFF);
    // Channels are cut down, not rounded: 7 is below the 5-bit step of 8, and 3 below the 6-bit
    // step of 4.
    EXPECT_EQ(PackColor(rgb565, 7, 3, 7), 0);
    EXPECT_EQ(PackColor(rgb555, 7, 3, 7), 0);
}

TEST(PixelFormat, FailedFormatQueryPacksToOneBit) {
    // All masks zero: each channel is a 1-bit field at bit 0 with scale 128.
    const PixelFormatInfo none = AnalyseMasks(0, 0, 0);
    // All three channels land on bit 0, and 127 / 128 truncates to 0.
    EXPECT_EQ(PackColor(none, 127, 127, 127), 0);
    EXPECT_EQ(PackColor(none, 128, 0, 0), 1);
    EXPECT_EQ(PackColor(none, 0, 0, 255), 1);
}

TEST(PixelFormat, GlobalFormatIsUsedByShortForm) {
    pixelFormat = rgb555;
    EXPECT_EQ(PackColor(255, 0, 0), 0x7C00);
    pixelFormat = rgb565;
    EXPECT_EQ(PackColor(255, 0, 0), 0xF800);
    pixelFormat = PixelFormatInfo{};
}

TEST(PixelFormat, PaletteEntriesPackAsSingleColours) {
    uint8_t rgb[256 * 3];
    // The cast wraps the sum at 256, which spreads varied values over all three channels.
    for (int i = 0; i < 256 * 3; ++i) rgb[i] = static_cast<uint8_t>(i * 37 + i / 7);
    for (const PixelFormatInfo& format : {rgb565, rgb555}) {
        pixelFormat = format;
        const std::array<uint16_t, 256> colours = PackPalette(rgb);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(colours[i], PackColor(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2])) << i;
    }
    pixelFormat = PixelFormatInfo{};
}

}  // namespace
