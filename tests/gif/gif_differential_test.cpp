// The decoder against giflib on generated files that cover the shapes real
// GIFs come in.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "gif/gif_reader.h"
#include "tests/support/files.h"
#include "tests/support/gif_test_encoder.h"
#include "tests/support/giflib_reference.h"

namespace gif_test {
namespace {

// Corpus pairs a name with a function that builds a GIF in memory, and MatchesGiflib builds and
// checks these one at a time, so only one generated file is held at once. Each goes through
// ExpectSameAsGiflib, which decodes it with both decoders and compares size, palette and pixel
// indices. The pictures from the resources take the same path. The name is used only to label a
// failure.
struct Case {
    std::string name;
    std::function<std::vector<uint8_t>()> make;
};

// One-bit pictures still get minimum code size 2, the smallest the format uses, so their codes
// leave room for two literals that never occur.
ImageSpec Smooth(int width, int height, int bits, uint32_t seed = 1) {
    ImageSpec image{.width = width, .height = height, .minCodeSize = std::max(2, bits)};
    image.pixels = SmoothPixels(width, height, 1 << bits, seed);
    return image;
}

// The screen has the image's own size and the table is global. tableBits can be below the minimum
// code size: one bit means 2 colours with code size 2.
std::vector<uint8_t> Single(const ImageSpec& image, int tableBits) {
    return GifWriter()
        .Header(image.width, image.height, MakeTable(tableBits))
        .Image(image)
        .Trailer()
        .bytes();
}

std::vector<Case> Corpus() {
    std::vector<Case> cases;
    for (int bits = 1; bits <= 8; ++bits) {
        // bits is captured by value because the function runs only after this loop has ended.
        cases.push_back({"colours" + std::to_string(1 << bits),
                         [bits] { return Single(Smooth(37, 23, bits), bits); }});
        cases.push_back({"interlaced" + std::to_string(1 << bits), [bits] {
                             ImageSpec image = Smooth(41, 29, bits, 7);
                             image.interlaced = true;
                             return Single(image, bits);
                         }});
    }
    // Every height through two interlace periods, so each pass starts and
    // ends in each possible place.
    for (int height = 1; height <= 17; ++height) {
        // Passes start at rows 0, 4, 2 and 1, so a short image leaves some empty: height 1 has
        // only the first, and the second gets its first row at height 5.
        cases.push_back({"interlacedHeight" + std::to_string(height), [height] {
                             ImageSpec image = Smooth(13, height, 4, height);
                             image.interlaced = true;
                             return Single(image, 4);
                         }});
    }
    // The tables differ in size, 256 colours against 8, so taking the global one would show in the
    // palette count as well as in the colours.
    cases.push_back(
        {"localOverGlobal", [] {
             ImageSpec image = Smooth(30, 20, 3);
             image.localTable = MakeTable(3, 99);
             return GifWriter().Header(30, 20, MakeTable(8)).Image(image).Trailer().bytes();
         }});
    cases.push_back({"localOnly", [] {
                         ImageSpec image = Smooth(30, 20, 5);
                         image.localTable = MakeTable(5, 42);
                         return GifWriter().Header(30, 20).Image(image).Trailer().bytes();
                     }});
    // The comment's second sub-block has 255 bytes, the most a length byte can state. The 0xF9
    // block marks index 3 as transparent, which must leave the pixel indices as they are.
    cases.push_back(
        {"extensionsFirst", [] {
             return GifWriter()
                 .Header(24, 24, MakeTable(4))
                 .Extension(0xFF,
                            {{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {1, 0, 0}})
                 .Extension(0xFE, {{'h', 'i'}, std::vector<uint8_t>(255, 'x')})
                 .Extension(0xF9, {{0x09, 10, 0, 3}})
                 .Image(Smooth(24, 24, 4))
                 .Trailer()
                 .bytes();
         }});
    // The second frame differs in size, position and content, so decoding it instead of the first,
    // or drawing it over the first, would not match.
    cases.push_back({"multiFrame", [] {
                         ImageSpec second = Smooth(10, 10, 4, 5);
                         second.left = 3;
                         second.top = 4;
                         return GifWriter()
                             .Header(20, 20, MakeTable(4))
                             .Extension(0xF9, {{0x04, 5, 0, 0}})
                             .Image(Smooth(20, 20, 4))
                             .Extension(0xF9, {{0x04, 5, 0, 0}})
                             .Image(second)
                             .Trailer()
                             .bytes();
                     }});
    // The result is compared at the size of the image, 17 by 9, not that of the 200 by 100 screen,
    // and the offset adds no border.
    cases.push_back(
        {"offsetSmallerThanScreen", [] {
             ImageSpec image = Smooth(17, 9, 6);
             image.left = 100;
             image.top = 50;
             return GifWriter().Header(200, 100, MakeTable(6)).Image(image).Trailer().bytes();
         }});
    cases.push_back(
        {"version87a", [] {
             const ImageSpec image = Smooth(16, 16, 2);
             return GifWriter().Header(16, 16, MakeTable(2), "87a").Image(image).Trailer().bytes();
         }});
    cases.push_back({"onePixel", [] { return Single(Smooth(1, 1, 1), 1); }});
    // With one pixel a row, nearly every string of two or more pixels runs across row ends.
    cases.push_back({"oneColumn", [] { return Single(Smooth(1, 1000, 8), 8); }});
    cases.push_back({"oneRow", [] { return Single(Smooth(1000, 1, 8), 8); }});
    // The first code is already data, so the decoder has to start with a table ready for use.
    cases.push_back({"noLeadingClear", [] {
                         ImageSpec image = Smooth(50, 40, 8);
                         image.lzw.leadingClear = false;
                         return Single(image, 8);
                     }});
    // Every code byte has its own length byte. Codes start at 8 bits and grow to 9 and more, so
    // they then have to be joined across sub-blocks.
    cases.push_back({"tinySubBlocks", [] {
                         ImageSpec image = Smooth(60, 30, 7);
                         image.lzw.subBlockSize = 1;
                         return Single(image, 7);
                     }});
    // Seven bytes are 56 bits, which 5-bit codes do not divide evenly, so codes straddle sub-block
    // ends at changing bit positions.
    cases.push_back({"oddSubBlocks", [] {
                         ImageSpec image = Smooth(60, 30, 3);
                         image.lzw.subBlockSize = 7;
                         return Single(image, 3);
                     }});
    for (int bits : {2, 8}) {
        // The table holds at most 4096 entries and each code adds about one, so 350,000 noisy
        // pixels fill it many times over, even with 4 colours.
        cases.push_back({"noiseWithResets" + std::to_string(1 << bits), [bits] {
                             ImageSpec image{
                                 .width = 700, .height = 500, .minCodeSize = std::max(2, bits)};
                             image.pixels = NoisePixels(700, 500, 1 << bits, 11);
                             return Single(image, bits);
                         }});
        // Once the table is full no clear code follows: the decoder must keep the entries it has
        // and go on reading 12-bit codes to the end.
        cases.push_back({"fullTableNoClear" + std::to_string(1 << bits), [bits] {
                             ImageSpec image{
                                 .width = 300, .height = 200, .minCodeSize = std::max(2, bits)};
                             image.pixels = NoisePixels(300, 200, 1 << bits, 3);
                             image.lzw.resetWhenFull = false;
                             return Single(image, bits);
                         }});
    }
    // Joins the two hard cases: rows stored out of order and a table that fills up partway through
    // the picture.
    cases.push_back({"noisyInterlaced", [] {
                         ImageSpec image{
                             .width = 333, .height = 222, .interlaced = true, .minCodeSize = 8};
                         image.pixels = NoisePixels(333, 222, 256, 17);
                         return Single(image, 8);
                     }});
    return cases;
}

void ExpectSameAsGiflib(std::span<const uint8_t> bytes) {
    // A file giflib refuses says nothing about the decoder, so the case fails here, before any
    // comparison.
    const auto reference = DecodeWithGiflib(bytes);
    ASSERT_TRUE(reference) << "giflib rejects the file";
    const auto decoded = DecodeGif(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->depth, 8);
    EXPECT_EQ(decoded->width, reference->width);
    EXPECT_EQ(decoded->height, reference->height);
    EXPECT_EQ(decoded->paletteCount, reference->paletteCount);
    // All 768 bytes are compared, so the entries past the palette count must agree too.
    EXPECT_EQ(std::memcmp(decoded->palette, reference->palette.data(), 768), 0);
    // Compared inside EXPECT_TRUE, so a mismatch reports only false and does not print the pixel
    // vectors, which can hold 350,000 values.
    EXPECT_TRUE(decoded->pixels == reference->pixels);
}

TEST(GifDifferential, MatchesGiflib) {
    for (const Case& c : Corpus()) {
        SCOPED_TRACE(c.name);
        ExpectSameAsGiflib(c.make());
    }
}

TEST(GifDifferential, TheIntroPicturesMatchGiflib) {
    for (const char* name : {"background.gif", "sprite.gif"}) {
        SCOPED_TRACE(name);
        ExpectSameAsGiflib(ReadResource(name));
    }
}

}  // namespace
}  // namespace gif_test
