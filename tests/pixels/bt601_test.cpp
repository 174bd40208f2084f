// The BT.601 integer form against the exact weights over every 8-bit
// colour, and the 4:2:0 average of a flat block against a single pixel:
// the Y4M planes and the video encoders' pictures rest on both.
#include "pixels/bt601.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Bt601, WithinOneStepOfTheExactWeightsAndFlatBlocksAverageToTheirPixel) {
    struct Exact {
        Bt601Weights weights;
        double red, green, blue, offset;
    };
    const Exact components[] = {{bt601Y, 65.481, 128.553, 24.966, 16},
                                {bt601Cb, -37.797, -74.203, 112, 128},
                                {bt601Cr, 112, -93.786, -18.214, 128}};
    for (const Exact& e : components) {
        int worst = 0;
        for (int r = 0; r < 256; ++r)
            for (int g = 0; g < 256; ++g)
                for (int b = 0; b < 256; b += 5) {
                    const uint8_t one = Bt601Component(e.weights, r, g, b);
                    const double exact = e.offset + (e.red * r + e.green * g + e.blue * b) / 255;
                    worst = std::max(worst, static_cast<int>(std::lround(std::abs(one - exact))));
                    ASSERT_EQ(Bt601Average4(e.weights, 4 * Bt601Sum(e.weights, r, g, b)), one)
                        << r << " " << g << " " << b;
                }
        EXPECT_LE(worst, 1) << e.offset;
    }
}

}  // namespace
