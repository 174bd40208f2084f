/*
 * Checks the renderer that draws a turned, zoomed and rippling texture, the tables and steps it
 * works from, and the loader that fills the texture. The steps for a zoom and angle come from the
 * sine and cosine tables, and rendering walks the texture with them while a phase counter, kept in
 * warpState between frames, picks the ripple. Known samples pin down single pixels, and a plain
 * per-pixel reference covers random states. Tables, texture, phase and output are globals, so each
 * test sets the ones it depends on before it renders.
 */
#include "effects/warp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "pixels/pixel_format.h"
#include "tests/support/differential.h"

namespace {

class Warp : public testing::Test {
  protected:
    // The tables are built once for the suite, before its first test; the reference renderer below
    // reads sineTable directly as well.
    static void SetUpTestSuite() { BuildWarpTables(); }

    // A texture whose every texel holds its own row (or column) number, so
    // each pixel names where it sampled.
    enum class Holds { Row, Column };
    static void UseCoordinateTexture(Holds holds) {
        for (int v = 0; v < 256; ++v) {
            for (int u = 0; u < 256; ++u) {
                textureTexels[v * 256 + u] = static_cast<uint16_t>(holds == Holds::Row ? v : u);
            }
        }
    }

    static uint16_t At(int row, int column) { return warpBuffer[row * warpWidth + column]; }

    struct Sample {
        int row, column, v, u;
    };

    // Renders twice from the same phase, once per coordinate, and checks the samples.
    static void ExpectSamples(uint16_t originX, uint16_t originY, int16_t zoom, uint8_t angle,
                              uint8_t phase, const std::vector<Sample>& samples,
                              uint8_t phaseAfter) {
        for (Holds holds : {Holds::Row, Holds::Column}) {
            UseCoordinateTexture(holds);
            // Rendering moves the phase on, so it is set back before the second pass; otherwise
            // the two passes would sample different texels.
            warpState.phase = phase;
            RenderWarp(originX, originY, zoom, angle);
            EXPECT_EQ(warpState.phase, phaseAfter);
            for (const Sample& s : samples) {
                SCOPED_TRACE(testing::Message() << "pixel (" << s.row << ", " << s.column << ")");
                EXPECT_EQ(At(s.row, s.column), holds == Holds::Row ? s.v : s.u);
            }
        }
    }
};

TEST_F(Warp, TablesHoldTheTellingValues) {
    struct Entry {
        const int16_t* table;
        const char* name;
        int index, value;
    };
    // The tables are not quite symmetrical: cosine is 256 at index 0 but -255 at 128, and the
    // turned sine peaks at 255. Steps and samples below depend on these exact values.
    const Entry entries[] = {
        {sineTable, "sine", 0, 0},
        {sineTable, "sine", 1, 3},
        {sineTable, "sine", 64, 127},
        {sineTable, "sine", 128, 0},
        {sineTable, "sine", 192, -127},
        {cosineTable, "cosine", 0, 256},
        {cosineTable, "cosine", 1, 255},
        {cosineTable, "cosine", 64, 0},
        {cosineTable, "cosine", 128, -255},
        {cosineTable, "cosine", 192, 0},
        {sineTableTurned, "sineTurned", 0, 255},
        {sineTableTurned, "sineTurned", 64, 0},
        {sineTableTurned, "sineTurned", 128, -255},
        {cosineTableTurned, "cosineTurned", 0, 0},
        {cosineTableTurned, "cosineTurned", 1, -6},
        {cosineTableTurned, "cosineTurned", 64, -255},
        {cosineTableTurned, "cosineTurned", 128, 0},
        {cosineTableTurned, "cosineTurned", 192, 255},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(e.table[e.index], e.value) << e.name << "[" << e.index << "]";
    }
}

TEST_F(Warp, StepsRoundTowardMinusInfinity) {
    struct Case {
        int16_t zoom;
        uint8_t angle;
        WarpSteps steps;
    };
    // Each step is a table entry times zoom / 256. At zoom 1200 and angle 0, cx is 1200 x 256 /
    // 256 = 1200, but ry is 1200 x 255 / 256 = 1195.3, floored to 1195. Zoom 256 gives the table
    // entries themselves.
    const Case cases[] = {
        {1200, 0, {1200, 0, 0, 1195}},      // the first call after start-up
        {1200, 128, {-1196, 0, 0, -1196}},  // -255 x 1200 / 256 = -1195.3 floors to -1196
        {256, 64, {0, 127, -255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " angle " << int{c.angle});
        const WarpSteps s = ComputeWarpSteps(c.zoom, c.angle);
        EXPECT_EQ(s.cx, c.steps.cx);
        EXPECT_EQ(s.cy, c.steps.cy);
        EXPECT_EQ(s.rx, c.steps.rx);
        EXPECT_EQ(s.ry, c.steps.ry);
    }
}

TEST_F(Warp, FirstCallAfterStartUpSamplesTheKnownTexels) {
    const WarpState& s = warpStartState;
    ExpectSamples(s.originX, s.originY, s.zoom, static_cast<uint8_t>(s.angle), s.phase,
                  {
                      {0, 0, 172, 44},
                      {0, 1, 175, 49},
                      {1, 0, 180, 44},
                      {1, 126, 174, 123},
                      {1, 127, 172, 128},  // row offset 256: phase wraps at column 127
                      {1, 128, 168, 132},
                      {111, 200, 44, 214},  // phase wraps here too, but past column 128
                      {240, 243, 184, 159},
                  },
                  241);
}

TEST_F(Warp, SecondCallContinuesFromTheAdvancedState) {
    // Start values after one warp update: originY +128, zoom -1, angle +1, phase 241 + 1.
    ExpectSamples(0x8000, 128, 1199, 1, 242, {{0, 0, 123, 62}, {240, 243, 163, 144}}, 227);
}

TEST_F(Warp, NegativeColumnStepIsFlooredInTheImage) {
    // At angle 128 both steps are -1196; with -1195 pixel (0, 0) would
    // sample row 87, column 208.
    ExpectSamples(0x8000, 0, 1200, 128, 0, {{0, 0, 88, 209}}, 241);
}

// The renderer as first written, one pixel at a time with the row-offset
// quirk tested in the loop: the reference for RenderWarp.
uint8_t ReferenceWarp(std::vector<uint16_t>& frame, uint16_t originX, uint16_t originY,
                      int16_t zoom, uint8_t angleIndex, uint8_t phase) {
    const WarpSteps s = ComputeWarpSteps(zoom, angleIndex);
    // Negative steps become their 16-bit complement, so adding them modulo 65536 still subtracts:
    // -1196 turns into 64340.
    const auto columnX = static_cast<uint16_t>(s.cx), columnY = static_cast<uint16_t>(s.cy);
    const auto rowX = static_cast<uint16_t>(s.rx), rowY = static_cast<uint16_t>(s.ry);
    // Backs up 128 rows and 128 columns from the origin. As x and y are stepped before each
    // sample, the origin itself is sampled at row 128, column 127.
    auto startX = static_cast<uint16_t>(originX - 128u * rowX - 128u * columnX);
    auto startY = static_cast<uint16_t>(originY - 128u * rowY - 128u * columnY);
    frame.assign(warpWidth * warpHeight, 0);
    uint16_t* out = frame.data();
    for (int r = 0; r < warpHeight; ++r) {
        uint16_t x = startX, y = startY;
        for (int c = 0; c < warpWidth; ++c) {
            x = static_cast<uint16_t>(x + columnX);
            y = static_cast<uint16_t>(y + columnY);
            // The phase moves before it is used, so a frame entered with phase 0 takes its first
            // ripple from sineTable[1].
            ++phase;
            const unsigned u = x >> 8;
            // In a row entered with phase p the sum is 2c + p + 1. It never wraps to 0 for even p,
            // does so at column 1 for p = 253, and at columns 0 and 128 for p = 255; hits past 128
            // do not count. An offset of 256 vanishes in the 8-bit row, while 255 acts as -1.
            const int w = (c <= 128 && static_cast<uint8_t>(c + phase) == 0) ? 256 : 255;
            const auto v = static_cast<uint8_t>(w + sineTable[phase] + (y >> 8));
            *out++ = textureTexels[v * textureSize + u];
        }
        startX = static_cast<uint16_t>(startX + rowX);
        startY = static_cast<uint16_t>(startY + rowY);
        // The phase runs on from row to row with 13 added, which shifts the ripple between rows.
        phase = static_cast<uint8_t>(phase + 13);
    }
    return phase;
}

TEST_F(Warp, MatchesTheReferenceOnRandomStatesAndTextures) {
    std::mt19937 random(7);
    for (auto& texel : textureTexels) texel = static_cast<uint16_t>(random());
    std::vector<uint16_t> expected;
    for (int i = 0; i < 300; ++i) {
        const auto originX = static_cast<uint16_t>(random()),
                   originY = static_cast<uint16_t>(random());
        // Every phase, so each wrap column case (none, one, columns 0 and 128) comes up.
        const auto phase = static_cast<uint8_t>(i);
        // Every third zoom is any 16-bit value, negative ones included; the others lie between 200
        // and 2000.
        const auto zoom = static_cast<int16_t>(i % 3 == 0 ? random() : 200 + random() % 1801);
        const auto angle = static_cast<uint8_t>(random());
        SCOPED_TRACE(testing::Message()
                     << "origin " << originX << "," << originY << " zoom " << zoom << " angle "
                     << int{angle} << " phase " << int{phase});
        const uint8_t phaseAfter = ReferenceWarp(expected, originX, originY, zoom, angle, phase);
        // The reference takes the phase as an argument and the renderer reads it from warpState,
        // so both must be given the same one.
        warpState.phase = phase;
        RenderWarp(originX, originY, zoom, angle);
        ASSERT_EQ(warpState.phase, phaseAfter);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), std::begin(warpBuffer)));
    }
}

TEST_F(Warp, RowAddressFormsAgree) {
    using Addresses = std::array<uint16_t, warpRowSpan>;
    const auto address = [](void (*form)(const WarpRowStart&, uint16_t*)) {
        // Wraps a form that writes through a pointer into one that returns its result for
        // comparison. The array is not cleared first, so a form must write all warpRowSpan
        // entries.
        return [form](const WarpRowStart& row) {
            Addresses addresses;
            form(row, addresses.data());
            return addresses;
        };
    };
    ExpectSameAsScalar(
        8, 2000,
        [](std::mt19937& random, int) {
            return WarpRowStart{static_cast<uint16_t>(random()), static_cast<uint16_t>(random()),
                                static_cast<uint16_t>(random()), static_cast<uint16_t>(random()),
                                static_cast<uint8_t>(random())};
        },
        address(&WarpRowAddresses), address(&scalar::WarpRowAddresses));
}

class Texture : public testing::Test {
  protected:
    void SetUp() override {
        // PackColor without a format argument depends on this global, so it is set before a
        // texture is loaded or a colour expected.
        pixelFormat = AnalyseMasks(0xF800, 0x07E0, 0x001F);
        std::fill(std::begin(textureTexels), std::end(textureTexels), uint16_t{0x5555});
    }
};

TEST_F(Texture, LoadsMapAndIndicesAtTheFixedOffsets) {
    // No trailer: the last index byte is the last byte given.
    std::vector<uint8_t> file(textureMinimumSize, 0);
    // Each channel has its own ramp, so swapped channels show up: entry 10 is blue 10, green 245,
    // red 5.
    for (int i = 0; i < 256; ++i) {
        file[tgaMapOffset + 3 * i + 0] = static_cast<uint8_t>(i);        // blue
        file[tgaMapOffset + 3 * i + 1] = static_cast<uint8_t>(255 - i);  // green
        file[tgaMapOffset + 3 * i + 2] = static_cast<uint8_t>(i / 2);    // red
    }
    // The t / 256 term sets rows apart. As 7 x 256 is a multiple of 256, all rows would otherwise
    // be alike; with it, texel 0 has index 0 and texel 256 has index 1.
    for (size_t t = 0; t < 65536; ++t)
        file[tgaPixelOffset + t] = static_cast<uint8_t>(t * 7 + t / 256);
    ASSERT_TRUE(LoadTexture(file));
    for (size_t t = 0; t < 65536; ++t) {
        const uint8_t i = file[tgaPixelOffset + t];
        ASSERT_EQ(textureTexels[t],
                  PackColor(static_cast<uint8_t>(i / 2), static_cast<uint8_t>(255 - i), i))
            << "texel " << t;
    }
}

TEST_F(Texture, TooShortIsTreatedAsAbsent) {
    // An empty file, one that ends where the indices would begin, and one a single byte short.
    for (size_t size : {size_t{0}, tgaPixelOffset, textureMinimumSize - 1}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> file(size, 0x11);
        EXPECT_FALSE(LoadTexture(file));
        // The fill from SetUp must survive at both ends, so a refused file leaves the earlier
        // texture in place.
        EXPECT_EQ(textureTexels[0], 0x5555);
        EXPECT_EQ(textureTexels[65535], 0x5555);
    }
}

}  // namespace
