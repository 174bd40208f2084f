#include "music/wave_bank.h"
#include "music/wave_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "song_player.h"
#include "tests/support/differential.h"

namespace {

std::vector<int> Wave(int32_t set, int32_t offset, int32_t length) {
    const int8_t* p = SharedWaveBank().Set(set) + offset;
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
        EXPECT_EQ(SharedWaveBank().Set(s)[sawtoothGroup + offsets[w] + (4 << w) - 1], lasts[w])
            << w;
        EXPECT_EQ(SharedWaveBank().Set(s)[triangleGroup + offsets[w] + (1 << w)], 127) << w;
    }
}

TEST(WaveBank, SquaresCountHighSamples) {
    const int8_t* squares = SharedWaveBank().Set(unfilteredSet) + squareGroup;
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

// The filter as a plain loop, one setting and one waveform at a time: the
// bank's filtered sets must equal it byte for byte.
double Clamp(double v) { return v > 127.0 ? 127.0 : (v < -128.0 ? -128.0 : v); }

void ReferenceFilterWave(const int8_t* in, int32_t n, double c, int8_t* lowOut, int8_t* highOut) {
    float band = 0.0f;
    double low = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double high = Clamp(double(in[i]) - double(band) - low);
        band = static_cast<float>(Clamp(double(band) + c * high));
        low = Clamp(low + c * double(band));
    }
    for (int32_t i = 0; i < n; ++i) {
        const float high = static_cast<float>(Clamp(double(in[i]) - double(band) - low));
        band = static_cast<float>(Clamp(double(band) + c * double(high)));
        low = Clamp(low + c * double(band));
        lowOut[i] = static_cast<int8_t>(low);
        highOut[i] = static_cast<int8_t>(high);
    }
}

// The lengths of the waveforms of a set, in memory order.
std::vector<int32_t> WaveLengths() {
    std::vector<int32_t> lengths;
    for (int group = 0; group < 2; ++group)
        for (int32_t w = 0; w < waveLengthCount; ++w) lengths.push_back(4 << w);
    lengths.insert(lengths.end(), squareCount, squareLength);
    lengths.push_back(noiseLength);
    return lengths;
}

// A whole bank with `unfiltered` as set 31, filtered by the plain loop.
std::vector<int8_t> ReferenceBank(const int8_t* unfiltered) {
    const std::vector<int32_t> lengths = WaveLengths();
    std::vector<int8_t> bank(static_cast<size_t>(waveBankSize));
    std::memcpy(&bank[unfilteredSet * waveSetSize], unfiltered, waveSetSize);
    for (int32_t k = 0; k < filterSettings; ++k) {
        const double c = (8 + 3 * k) * double(0.0125f);
        int32_t offset = 0;
        for (int32_t n : lengths) {
            ReferenceFilterWave(unfiltered + offset, n, c, &bank[k * waveSetSize + offset],
                                &bank[(unfilteredSet + 1 + k) * waveSetSize + offset]);
            offset += n;
        }
        EXPECT_EQ(offset, waveSetSize);
    }
    return bank;
}

TEST(WaveBank, FilteredSetsEqualThePlainFilterLoop) {
    const std::vector<int8_t> expected = ReferenceBank(SharedWaveBank().Set(unfilteredSet));
    EXPECT_EQ(std::memcmp(expected.data(), SharedWaveBank().samples, waveBankSize), 0);
}

// Both filter kernels over random waveforms, extremes included, which drive
// the clamps far more often than the bank's own shapes, the plain one also
// against the plain filter loop. From the fourth round on, every waveform
// begins with a run of one of two values, of a random length: the runs that
// waveforms share are filtered once.
TEST(WaveBank, FilterKernelsEqualThePlainLoopOnRandomWaves) {
    const auto randomBank = [](std::mt19937& random, int round) {
        std::vector<int8_t> bank(static_cast<size_t>(waveBankSize));
        int8_t* unfiltered = &bank[unfilteredSet * waveSetSize];
        for (int32_t i = 0; i < waveSetSize; ++i) {
            const uint32_t r = random();
            unfiltered[i] = r % 4 == 0 ? int8_t(r & 16 ? 127 : -128) : int8_t(r >> 8);
        }
        int32_t offset = 0;
        for (int32_t n : round < 3 ? std::vector<int32_t>{} : WaveLengths()) {
            const int8_t value = random() % 2 ? int8_t(-128) : int8_t(5);
            const int32_t run = int32_t(random() % uint32_t(n + 1));
            std::fill_n(unfiltered + offset, run, value);
            offset += n;
        }
        return bank;
    };
    ExpectSameAsScalar(
        12, 6, randomBank, [](std::vector<int8_t>& bank) { FilterSets(bank.data()); },
        [](std::vector<int8_t>& bank) {
            const std::vector<int8_t> expected = ReferenceBank(&bank[unfilteredSet * waveSetSize]);
            scalar::FilterSets(bank.data());
            EXPECT_EQ(bank, expected);
        });
}

}  // namespace
