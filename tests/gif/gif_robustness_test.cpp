// Damaged and random input must never crash, hang or touch memory outside
// the bytes and the image (run under ASan+UBSan in the sanitizer build).
#include <gtest/gtest.h>

#include "gif/gif_reader.h"
#include "gif/lzw_decoder.h"
#include "tests/support/gif_test_encoder.h"

namespace gif_test {
namespace {

// Feeds two kinds of bad input to the decoder. MutatedFiles damages valid GIFs from Seeds and runs
// them through DecodeGif, so container and image data are both hit; RandomImageData skips the
// container and hands random code bytes to DecodeImageData. No particular picture is expected: a
// refused file passes, and an image only has to agree with its own size and limits.
void ExpectConsistent(const std::unique_ptr<DecodedImage>& image) {
    if (!image) return;
    EXPECT_EQ(image->depth, 8);
    EXPECT_EQ(image->pixels.size(), static_cast<size_t>(image->width) * image->height);
    EXPECT_LE(image->paletteCount, 256);
}

// The three seeds differ in more than depth: only the 4-bit one is interlaced and only the 1-bit
// one has a local table, so edits can land in each of these structures.
std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (int bits : {1, 4, 8}) {
        ImageSpec image{
            .width = 23, .height = 17, .interlaced = bits == 4, .minCodeSize = std::max(2, bits)};
        image.pixels = NoisePixels(23, 17, 1 << bits, bits);
        image.localTable = bits == 1 ? MakeTable(1) : std::vector<uint8_t>{};
        seeds.push_back(GifWriter()
                            .Header(30, 30, MakeTable(bits))
                            .Extension(0xF9, {{0x01, 0, 0, 2}})
                            .Image(image)
                            .Trailer()
                            .bytes());
    }
    return seeds;
}

TEST(GifRobustness, MutatedFiles) {
    // The seed is a constant, so a failing round can be run again.
    Random random(12345);
    const auto seeds = Seeds();
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> bytes = seeds[random.Below(static_cast<uint32_t>(seeds.size()))];
        const int edits = 1 + static_cast<int>(random.Below(8));
        // A cut at position 0 leaves no bytes, and then there is no position left to pick for a
        // further edit.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random.Below(static_cast<uint32_t>(bytes.size()));
            switch (random.Below(4)) {
            case 0:
                bytes[at] = static_cast<uint8_t>(random.Next());
                break;
            case 1:
                // Flips a single bit, which changes one flag or nudges a size while the rest of
                // the byte stays valid.
                bytes[at] ^= static_cast<uint8_t>(1u << random.Below(8));
                break;
            // An inserted byte shifts all that follow, so later lengths and introducers are read
            // from the wrong places.
            case 2:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             static_cast<uint8_t>(random.Next()));
                break;
            default:
                bytes.resize(at);
                break;
            }
        }
        ExpectConsistent(DecodeGif(bytes));
    }
}

// Random code streams for every accepted minimum code size: undefined
// codes, KwKwK with nothing before it, early end codes, full tables.
TEST(GifRobustness, RandomImageData) {
    Random random(777);
    for (int round = 0; round < 3000; ++round) {
        // Gives 0 to 11, the range that is accepted, so the pixels must exist below.
        const int minCodeSize = static_cast<int>(random.Below(12));
        std::vector<uint8_t> data{static_cast<uint8_t>(minCodeSize)};
        const int blocks = static_cast<int>(random.Below(12));
        for (int b = 0; b < blocks; ++b) {
            const int size = 1 + static_cast<int>(random.Below(255));
            data.push_back(static_cast<uint8_t>(size));
            for (int i = 0; i < size; ++i) data.push_back(static_cast<uint8_t>(random.Next()));
        }
        // About half of the streams lack the zero byte that ends the sub-blocks, so the data
        // simply stops.
        if (random.Below(2)) data.push_back(0);
        ImageDescriptor image;
        image.width = 1 + static_cast<int>(random.Below(64));
        // Height can be 0 while width is at least 1, so images without pixels are covered too.
        image.height = static_cast<int>(random.Below(64));
        image.interlaced = static_cast<int>(random.Below(2));
        // The count returned must not pass the end of the data, even when the last sub-block or
        // the terminator is missing.
        EXPECT_LE(DecodeImageData(data, image), data.size());
        // Bad codes do not lead to a refusal here: the image is still there at full size, whatever
        // the codes were.
        ASSERT_TRUE(image.pixels);
        EXPECT_EQ(image.pixels->size(), static_cast<size_t>(image.width) * image.height);
    }
}

}  // namespace
}  // namespace gif_test
