/*
 * Pins the conversion of signed mixer entries to device samples, first one entry at a time through
 * MixTo16 and MixTo8, then over whole buffers through ConvertMixBuffer and ConvertTo16. The
 * single-entry function serves as the reference for the long 16-bit buffer. Output vectors are
 * prefilled with 0xAA where a test must tell an untouched byte from a written zero.
 */
#include "audio/sample_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(SampleConversion, SixteenBitScalesBySixtyFourAndClamps) {
    struct Case {
        int32_t entry;
        int16_t sample;
    };
    // The range has to be handled before or in a wider type than the multiplication: the largest
    // int32_t times 64 wraps to -64 in 32 bits, while the table expects 32767. Entries from -512
    // to 511 fit unclamped.
    const Case cases[] = {
        {0, 0},
        {8, 512},
        {-1, -64},
        {508, 32512},
        {-512, -32768},
        {511, 32704},
        {512, 32767},
        {-513, -32768},
        {std::numeric_limits<int32_t>::max(), 32767},
        {std::numeric_limits<int32_t>::min(), -32768},
    };
    for (const Case& c : cases) EXPECT_EQ(MixTo16(c.entry), c.sample) << "entry " << c.entry;
}

TEST(SampleConversion, EightBitShiftsArithmeticallyAndOffsets) {
    struct Case {
        int32_t entry;
        uint8_t sample;
    };
    // The result is (entry >> 2) + 128, held to 0..255. The shift rounds down, so -3 gives -1 +
    // 128 = 127, where a division by 4 would give 128.
    const Case cases[] = {
        {0, 128},  {-3, 127}, {-4, 127},  {-5, 126},  {3, 128},    {8, 130},
        {-512, 0}, {-600, 0}, {508, 255}, {511, 255}, {4096, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(MixTo8(c.entry), c.sample) << "entry " << c.entry;
}

TEST(SampleConversion, BufferIsLittleEndianAndBoundedByBothSpans) {
    const std::vector<int32_t> mix = {512, -512, 8, -1};
    std::vector<uint8_t> out(7, 0xAA);  // room for three samples and a spare byte
    EXPECT_EQ(ConvertMixBuffer(mix, 16, out), 3u);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0x7F, 0x00, 0x80, 0x00, 0x02, 0xAA}));

    std::vector<uint8_t> wide(12, 0xAA);
    EXPECT_EQ(ConvertMixBuffer(mix, 8, wide), 4u);
    EXPECT_EQ(wide, (std::vector<uint8_t>{255, 0, 130, 127, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
                                          0xAA, 0xAA}));
}

// Whole buffers take a wider path than MixTo16; every entry must still come
// out as MixTo16 gives it, in order, including entries beyond 16 bits.
TEST(SampleConversion, SixteenBitBufferMatchesTheSampleFormulaForEveryEntry) {
    std::vector<int32_t> mix;
    for (int32_t e = -1100; e <= 1100; ++e) mix.push_back(e);
    // Narrowing to 16 bits too early would turn 65536 into 0, that is silence instead of full
    // scale.
    for (int32_t e :
         {32767, -32767, 32768, -32768, 32769, -32769, 65536, -65536, 1 << 20, -(1 << 20),
          std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        mix.push_back(e);
    }
    mix.push_back(512);  // an odd count leaves a tail after the last full group
    std::vector<uint8_t> out(2 * mix.size());
    ASSERT_EQ(ConvertMixBuffer(mix, 16, out), mix.size());
    std::vector<uint8_t> counted(out.size());
    const Converted16 converted = ConvertTo16(mix, counted);
    ASSERT_EQ(converted.samples, mix.size());
    EXPECT_EQ(counted, out);
    size_t clamped = 0;
    for (size_t k = 0; k < mix.size(); ++k) {
        const int16_t sample = int16_t(out[2 * k] | out[2 * k + 1] << 8);
        ASSERT_EQ(sample, MixTo16(mix[k])) << "entry " << mix[k] << " at " << k;
        // Widening to 64 bits keeps the product exact. Entry -512 gives exactly -32768 and does
        // not count as clipped; -513 does.
        if (int64_t{sample} != int64_t{mix[k]} * 64) ++clamped;
    }
    EXPECT_EQ(converted.clipped, clamped);
}

TEST(SampleConversion, OtherWidthsWriteNothing) {
    const std::vector<int32_t> mix = {100, 200};
    for (int32_t bits : {0, 4, 12, 24, 32}) {
        std::vector<uint8_t> out(8, 0xAA);
        EXPECT_EQ(ConvertMixBuffer(mix, bits, out), 0u) << bits;
        EXPECT_EQ(out, std::vector<uint8_t>(8, 0xAA)) << bits;
    }
}

}  // namespace
