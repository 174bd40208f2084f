// The Y4M writer's conversion: the one-pixel form on the colours whose
// BT.601 values are well known, and the sixteen-at-a-time form against it on
// every pixel value and on runs of every length near a multiple of sixteen.
#include "capture/frame_writers.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "tests/support/differential.h"

namespace {

using Conversion = void (*)(const uint16_t*, size_t, bool, YuvPlanes);

struct Planes {
    std::vector<uint8_t> y, u, v;
};

// `count` pixels converted into planes with a guard byte on either side.
Planes Convert(Conversion convert, const std::vector<uint16_t>& pixels, bool rgb555) {
    const size_t count = pixels.size();
    Planes p{std::vector<uint8_t>(count + 2, 0xA5), std::vector<uint8_t>(count + 2, 0xA5),
             std::vector<uint8_t>(count + 2, 0xA5)};
    convert(pixels.data(), count, rgb555, YuvPlanes{&p.y[1], &p.u[1], &p.v[1]});
    return p;
}

TEST(YuvPlanes, KnownColoursInBothLayouts) {
    struct Case {
        uint16_t rgb565, rgb555;
        std::array<uint8_t, 3> yuv;
    };
    const Case cases[] = {
        {0x0000, 0x0000, {16, 128, 128}},   // black
        {0xFFFF, 0x7FFF, {235, 128, 128}},  // white
        {0xF800, 0x7C00, {82, 90, 240}},    // red
        {0x07E0, 0x03E0, {144, 54, 34}},    // green (144.55 truncated)
        {0x001F, 0x001F, {41, 240, 110}},   // blue
    };
    for (const Case& c : cases) {
        for (const bool rgb555 : {false, true}) {
            const Planes p = Convert(scalar::ToYuvPlanes, {rgb555 ? c.rgb555 : c.rgb565}, rgb555);
            EXPECT_EQ((std::array{p.y[1], p.u[1], p.v[1]}), c.yuv)
                << std::hex << c.rgb565 << (rgb555 ? " as 555" : " as 565");
        }
    }
}

// Pixels and their layout; the planes each form makes of them.
struct PixelRun {
    std::vector<uint16_t> pixels;
    bool rgb555;
};

auto PlanesOf(Conversion convert) {
    return [convert](const PixelRun& run) {
        const Planes p = Convert(convert, run.pixels, run.rgb555);
        return std::array{p.y, p.u, p.v};
    };
}

TEST(YuvPlanes, FormsAgreeOnEveryPixelValue) {
    std::vector<uint16_t> all(65536);
    std::iota(all.begin(), all.end(), uint16_t{0});
    ExpectSameAsScalar(
        16, 2,
        [&](std::mt19937&, int trial) {
            return PixelRun{all, trial == 1};
        },
        PlanesOf(&ToYuvPlanes), PlanesOf(&scalar::ToYuvPlanes));
}

// Lengths 0 to 50, every one in both layouts, around multiples of sixteen.
TEST(YuvPlanes, FormsAgreeOnRandomRunsOfAnyLength) {
    ExpectSameAsScalar(
        16, 102,
        [](std::mt19937& random, int trial) {
            PixelRun run{std::vector<uint16_t>(size_t(trial / 2)), trial % 2 == 1};
            for (uint16_t& pixel : run.pixels) pixel = static_cast<uint16_t>(random());
            return run;
        },
        PlanesOf(&ToYuvPlanes), PlanesOf(&scalar::ToYuvPlanes));
}

}  // namespace
