// The row decoder's rules on hand-made code streams (minimum code size 2
// unless said: literals 0..3, clear 4, end 5, first table entry 6).
#include "gif/lzw_decoder.h"
#include "gif/lzw_row_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "gif/gif_reader.h"
#include "tests/support/gif_test_encoder.h"

namespace gif_test {
namespace {

constexpr int clear = 4, end = 5;

std::optional<std::vector<uint8_t>> Decode(int width, int height, std::span<const uint8_t> data,
                                           bool interlaced = false) {
    ImageDescriptor image;
    image.width = width;
    image.height = height;
    image.interlaced = interlaced;
    DecodeImageData(data, image);
    return image.pixels;
}

std::vector<uint8_t> Codes(std::initializer_list<int> codes, int minCodeSize = 2) {
    CodeStream stream(minCodeSize);
    for (int code : codes) stream.Emit(code);
    return stream.Finish();
}

// Packs (code, width) pairs as given, independent of any width tracking.
std::vector<uint8_t> PackedBits(int minCodeSize, std::initializer_list<std::pair<int, int>> codes) {
    std::vector<uint8_t> packed;
    uint32_t buffer = 0;
    int count = 0;
    for (auto [code, width] : codes) {
        buffer |= static_cast<uint32_t>(code) << count;
        for (count += width; count >= 8; count -= 8, buffer >>= 8)
            packed.push_back(static_cast<uint8_t>(buffer));
    }
    if (count > 0) packed.push_back(static_cast<uint8_t>(buffer));
    std::vector<uint8_t> data{static_cast<uint8_t>(minCodeSize),
                              static_cast<uint8_t>(packed.size())};
    data.insert(data.end(), packed.begin(), packed.end());
    data.push_back(0);
    return data;
}

using Pixels = std::vector<uint8_t>;

TEST(LzwDecoder, CodeRulesOnHandMadeStreams) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<uint8_t> data;
        Pixels expected;
    };
    const Case cases[] = {
        {"kwkwk: a code equal to the entry it defines", 3, 1, Codes({clear, 1, 6, end}), {1, 1, 1}},
        {"kwkwk chained", 6, 1, Codes({clear, 2, 6, 7, end}), {2, 2, 2, 2, 2, 2}},
        {"no leading clear", 4, 1, Codes({1, 2, 6, end}), {1, 2, 1, 2}},
        {"table code right after a clear cuts the row",
         3,
         2,
         Codes({clear, 7, 1, 2, 3, end}),
         {0, 0, 0, 1, 2, 3}},
        {"undefined code that is not the next entry",
         3,
         2,
         Codes({clear, 1, 7, 2, 2, 2, end}),
         {1, 0, 0, 2, 2, 2}},
        {"early end code cuts the row, decoding goes on",
         4,
         2,
         Codes({clear, 1, end, 2, 3, 1, 2}),
         {1, 0, 0, 0, 2, 3, 1, 2}},
        // Row 1 ends with an end code in its last place: it counts as complete,
        // so the byte of "12" it carried over is not emitted again in row 2.
        {"end code at the last byte completes the row",
         3,
         3,
         Codes({clear, 1, 2, 6, 3, end, 1, 1, 1}),
         {1, 2, 1, 2, 3, 0, 1, 1, 1}},
        {"a clear code mid-row empties the table",
         4,
         1,
         Codes({clear, 1, 2, clear, 3, 7, end}),
         {1, 2, 3, 0}},
        {"strings carry across rows", 2, 3, Codes({clear, 3, 6, 7, end}), {3, 3, 3, 3, 3, 3}},
        {"data ends early: the rest is index 0", 3, 2, Codes({clear, 2, 3}), {2, 3, 0, 0, 0, 0}},
        {"minimum code size 11: 12-bit codes",
         2,
         1,
         Codes({2048, 700, 5, 2049}, 11),
         {700 & 0xFF, 5}},
        // Code size 3 until the code that defines entry 7, then 4 bits.
        {"growth right after the entry that fills the width",
         4,
         1,
         PackedBits(2, {{clear, 3}, {1, 3}, {1, 3}, {1, 3}, {2, 4}, {end, 4}}),
         {1, 1, 1, 2}},
        {"width 0", 0, 5, {2}, {}},
        {"height 0", 7, 0, {2, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pixels = Decode(c.width, c.height, c.data);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(*pixels, c.expected);
    }
}

// A clear code mid-row leaves 4098 as the stored previous code even when
// the row is then cut short; the next row's KwKwK code has nothing to extend
// and is refused instead of reading outside the table.
TEST(LzwDecoder, KwkwkWithoutPreviousCodeCutsTheRow) {
    const auto pixels = Decode(3, 2, Codes({clear, 1, clear, 7, 6, 2, 2, 2, end}));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(*pixels, (Pixels{1, 0, 0, 0, 0, 0}));
}

TEST(LzwDecoder, FullTableAddsNothingUntilAClear) {
    // After a clear, literal number k >= 2 defines entry 4 + k, so 4091
    // literals fill the table; entry 4095 is then "1" "2" (literals 4089 and
    // 4090). Using it twice must give the same string: a full table neither
    // grows nor overwrites its last entry, and the width stays 12 bits.
    CodeStream stream(2);
    stream.Emit(clear);
    for (int i = 0; i < 4091; ++i) stream.Emit(i % 4);
    EXPECT_EQ(stream.codeSize(), 12);
    for (int code : {4095, 4095, 3, end}) stream.Emit(code);
    const auto pixels = Decode(4096, 1, stream.Finish());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(Pixels(pixels->begin() + 4089, pixels->end()), (Pixels{1, 2, 1, 2, 1, 2, 3}));
}

TEST(LzwDecoder, InterlacedRowsGetTheNextRowOfThePass) {
    // Long runs make strings that cross row ends.
    Pixels stream;
    for (int run = 1; stream.size() < 3 * 11; ++run)
        stream.insert(stream.end(), run * 2, static_cast<uint8_t>(run % 4));
    stream.resize(3 * 11);
    const auto data = LzwEncode(stream, 2);
    const auto progressive = Decode(3, 11, data);
    ASSERT_TRUE(progressive);
    EXPECT_EQ(*progressive, stream);
    const auto interlaced = Decode(3, 11, data, true);
    ASSERT_TRUE(interlaced);
    EXPECT_EQ(InterlaceRows(*interlaced, 3, 11), stream);
}

TEST(LzwDecoder, RefusedImagesGetNoPixels) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"no minimum-code-size byte", 1, 1, {}},   {"minimum code size 12", 1, 1, {12, 0}},
        {"minimum code size 255", 1, 1, {255, 0}}, {"above the pixel cap", 4096, 4097, {8, 0}},
        {"largest header", 65535, 65535, {8, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Decode(c.width, c.height, c.data));
    }
}

TEST(LzwDecoder, ImageAtThePixelCapFromAFewBytes) {
    const auto pixels = Decode(4096, 4096, Codes({clear, 1, 2, 3}));
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->size(), size_t{4096} * 4096);
    EXPECT_EQ(Pixels(pixels->begin(), pixels->begin() + 3), (Pixels{1, 2, 3}));
    EXPECT_EQ(std::count(pixels->begin(), pixels->end(), 0), 4096 * 4096 - 3);
}

// Bytes missing at the end read as zero bytes: a cut anywhere in the data
// decodes like the same code bytes followed by zeros.
TEST(LzwDecoder, CutDataReadsAsZeros) {
    const Pixels pixels = NoisePixels(40, 30, 16, 5);
    const auto full = LzwEncode(pixels, 4, {.subBlockSize = 50});
    Pixels code;  // the code bytes without sub-block framing
    for (size_t pos = 1; full[pos] != 0; pos += 1 + full[pos]) {
        code.insert(code.end(), full.begin() + pos + 1, full.begin() + pos + 1 + full[pos]);
    }
    for (size_t cut = 1; cut < full.size(); cut += 7) {
        SCOPED_TRACE(cut);
        size_t kept = 0;  // code bytes before the cut
        for (size_t pos = 1; pos < cut; pos += 1 + full[pos])
            kept += std::min<size_t>(full[pos], cut - pos - 1);
        Pixels padded(code.begin(), code.begin() + kept);
        padded.resize((kept / 200 + 10) * 200, 0);
        Pixels zeros{4};
        for (size_t pos = 0; pos < padded.size(); pos += 200) {
            zeros.push_back(200);
            zeros.insert(zeros.end(), padded.begin() + pos, padded.begin() + pos + 200);
        }
        zeros.push_back(0);
        const auto cutShort = Decode(40, 30, std::span(full).first(cut));
        ASSERT_TRUE(cutShort);
        EXPECT_EQ(*cutShort, *Decode(40, 30, zeros));
    }
}

// DecodeImageData against the row decoder it replaced (DecodeRows), on
// encoded streams of every shape and on the same streams damaged: bytes
// changed, cut short, or random from the start.
struct RandomStream {
    int width, height;
    bool interlaced;
    std::vector<uint8_t> data;
};

// Encodes `pixels` (display order) with random options.
RandomStream Encoded(Random& random, int width, int height, bool interlaced, int minCodeSize,
                     Pixels pixels) {
    if (interlaced) pixels = InterlaceRows(pixels, width, height);
    const LzwOptions options{.leadingClear = random.Below(2) == 0,
                             .resetWhenFull = random.Below(2) == 0,
                             .subBlockSize = 1 + static_cast<int>(random.Below(255))};
    return {width, height, interlaced, LzwEncode(pixels, minCodeSize, options)};
}

// kind 0: as encoded; 1: a few bytes changed; 2: cut short; 3: noise after
// the minimum code size, as one sub-block.
void Damage(Random& random, int kind, RandomStream& r) {
    switch (kind) {
    case 0:
        break;
    case 1:
        for (int n = 1 + static_cast<int>(random.Below(3)); n > 0 && r.data.size() > 1; --n)
            r.data[1 + random.Below(static_cast<uint32_t>(r.data.size() - 1))] =
                static_cast<uint8_t>(random.Next());
        break;
    case 2:
        r.data.resize(1 + random.Below(static_cast<uint32_t>(r.data.size())));
        break;
    case 3:
        r.data.resize(2 + random.Below(250));
        r.data[0] = static_cast<uint8_t>(random.Below(12));
        r.data[1] = static_cast<uint8_t>(r.data.size() - 2);
        for (size_t i = 2; i < r.data.size(); ++i) r.data[i] = static_cast<uint8_t>(random.Next());
        break;
    }
}

RandomStream MakeRandomStream(Random& random, int round) {
    // Now and then large enough for the table to fill up.
    const int width =
        static_cast<int>(round % 16 == 0 ? 200 + random.Below(200) : random.Below(70));
    const int height = 1 + static_cast<int>(random.Below(40));
    const bool interlaced = random.Below(3) == 0;
    const int minCodeSize = 1 + static_cast<int>(random.Below(8));
    const int colours = 1 << minCodeSize;
    Pixels pixels =
        random.Below(2) == 0
            ? NoisePixels(width, height, colours, random.Next())
            : SmoothPixels(width, height, std::min(colours, 1 + round % 7), random.Next());
    RandomStream r = Encoded(random, width, height, interlaced, minCodeSize, std::move(pixels));
    Damage(random, round % 4, r);
    return r;
}

void ExpectSameAsRowDecoder(const RandomStream& r) {
    ImageDescriptor image;
    image.width = r.width;
    image.height = r.height;
    image.interlaced = r.interlaced;
    const size_t consumed = DecodeImageData(r.data, image);
    ASSERT_TRUE(image.pixels);
    Pixels expected(static_cast<size_t>(r.width) * r.height, 0);
    const size_t expectedConsumed = 1 + DecodeRows(std::span(r.data).subspan(1), r.data[0], r.width,
                                                   r.height, r.interlaced, expected);
    ASSERT_EQ(*image.pixels, expected);
    ASSERT_EQ(consumed, expectedConsumed);
}

TEST(LzwDecoder, MatchesTheRowDecoderOnRandomStreams) {
    Random random(2024);
    for (int round = 0; round < 4000; ++round) {
        const RandomStream r = MakeRandomStream(random, round);
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ": " << r.width << "x" << r.height
                     << (r.interlaced ? " interlaced" : "") << ", " << r.data.size() << " bytes");
        ExpectSameAsRowDecoder(r);
    }
}

// Streams of a few hundred kilobytes, read in many pieces: codes that
// straddle the end of a piece, a cut or a changed byte far into the data,
// pixels done before the last sub-block.
TEST(LzwDecoder, MatchesTheRowDecoderOnLongStreams) {
    Random random(7);
    for (int round = 0; round < 24; ++round) {
        const int width = 300 + static_cast<int>(random.Below(400));
        const int height = 200 + static_cast<int>(random.Below(200));
        const int minCodeSize = 2 + static_cast<int>(random.Below(7));
        Pixels pixels = round % 2 == 0
                            ? NoisePixels(width, height, 1 << minCodeSize, random.Next())
                            : SmoothPixels(width, height, 1 << minCodeSize, random.Next());
        RandomStream r =
            Encoded(random, width, height, round % 3 == 0, minCodeSize, std::move(pixels));
        Damage(random, round % 3, r);
        if (round % 4 == 3) {  // sub-blocks of data after the last pixel's
            Pixels more;
            for (int block = 0; block < 150; ++block) {
                more.push_back(200);
                for (int i = 0; i < 200; ++i) more.push_back(static_cast<uint8_t>(random.Next()));
            }
            r.data.insert(r.data.end() - 1, more.begin(), more.end());
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << width << "x" << height
                                        << ", " << r.data.size() << " bytes");
        ExpectSameAsRowDecoder(r);
    }
}

TEST(LzwDecoder, CodeMasks) {
    for (int n = 0; n <= 12; ++n) EXPECT_EQ(codeMasks[n], (1u << n) - 1) << n;
}

}  // namespace
}  // namespace gif_test
