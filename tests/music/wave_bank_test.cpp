#include "music/wave_bank.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const WaveBank& Bank() {
    static const std::unique_ptr<WaveBank> bank = std::make_unique<WaveBank>();
    return *bank;
}

std::vector<int> Wave(int32_t set, int32_t offset, int32_t length) {
    const int8_t* p = Bank().Set(set) + offset;
    return std::vector<int>(p, p + length);
}

using V = std::vector<int>;

TEST(WaveBank, UnfilteredShapes) {
    const int32_t s = unfilteredSet;
    EXPECT_EQ(Wave(s, triangleGroup, 4), (V{0, 127, 0, -128}));
    EXPECT_EQ(Wave(s, triangleGroup + 4, 8), (V{0, 64, 127, 64, 0, -64, -128, -64}));
    EXPECT_EQ(Wave(s, triangleGroup + 12, 16),
              (V{0, 32, 64, 96, 127, 96, 64, 32, 0, -32, -64, -96, -128, -96, -64, -32}));
    EXPECT_EQ(Wave(s, sawtoothGroup, 4), (V{-128, -43, 42, 127}));
    EXPECT_EQ(Wave(s, sawtoothGroup + 4, 8), (V{-128, -92, -56, -20, 16, 52, 88, 124}));
    // Last sample of each sawtooth: the truncated step does not always reach 127.
    const int offsets[] = {0, 4, 12, 28, 60, 124};
    const int lasts[] = {127, 124, 127, 120, 124, 126};
    for (int w = 0; w < waveLengthCount; ++w) {
        EXPECT_EQ(Bank().Set(s)[sawtoothGroup + offsets[w] + (4 << w) - 1], lasts[w]) << w;
        EXPECT_EQ(Bank().Set(s)[triangleGroup + offsets[w] + (1 << w)], 127) << w;
    }
}

TEST(WaveBank, SquaresCountHighSamples) {
    const int8_t* squares = Bank().Set(unfilteredSet) + squareGroup;
    for (int q = 0; q < squareCount; ++q) {
        const int8_t* square = squares + q * squareLength;
        int high = 0;
        for (int i = 0; i < squareLength; ++i) high += square[i] == 127;
        EXPECT_EQ(high, 2 + 2 * q) << q;
        EXPECT_EQ(square[squareLength - 1 - high], -128) << q;
        EXPECT_EQ(square[squareLength - high], 127) << q;
    }
}

TEST(WaveBank, NoiseTableEnds) {
    const V first{127, 127, -88, -30, 120, 62, 44, -110, 82, -43, -128, -128, -85, -128, 127, 55};
    const V last{-128, 19, -25, 44, 44};
    EXPECT_EQ(V(NoiseTable.begin(), NoiseTable.begin() + 16), first);
    EXPECT_EQ(V(NoiseTable.end() - 5, NoiseTable.end()), last);
    EXPECT_EQ(Wave(unfilteredSet, noiseOffset, noiseLength),
              V(NoiseTable.begin(), NoiseTable.end()));
}

// These values depend on the filter's exact mix of single and double precision.
TEST(WaveBank, FilteredFourSampleTriangle) {
    EXPECT_EQ(Wave(0, triangleGroup, 4), (V{2, 3, 4, 3}));
    EXPECT_EQ(Wave(30, triangleGroup, 4), (V{-32, 123, 86, -70}));
    EXPECT_EQ(Wave(32, triangleGroup, 4), (V{0, 126, -14, -128}));
    EXPECT_EQ(Wave(62, triangleGroup, 4), (V{127, 127, -128, -128}));
}

}  // namespace
