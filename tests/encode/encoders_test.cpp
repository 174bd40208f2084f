// The GIF, TGA and icon writers on small pictures whose every byte matters.
#include <gtest/gtest.h>

#include "tests/support/giflib_reference.h"
#include "tests/encode/code_stream_walk.h"
#include "encode/gif_writer.h"
#include "encode/ico_writer.h"
#include "encode/tga_writer.h"

namespace {

std::array<Rgb, 256> GreyPalette() {
    std::array<Rgb, 256> palette{};
    for (int i = 0; i < 256; ++i) palette[i] = Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    return palette;
}

IndexedImage Noise(int width, int height, uint32_t seed, int colours) {
    IndexedImage image(width, height);
    ArtRandom random(seed);
    for (auto& p : image.pixels) p = uint8_t(random.Next() % colours);
    return image;
}

// Position of the LZW minimum code size byte in our GIFs.
constexpr size_t lzwStart = 13 + 768 + 10;

}  // namespace

TEST(GifWriter, GiflibDecodesWhatWasDrawn) {
    struct Case {
        const char* what;
        IndexedImage image;
    } cases[] = {
        {"one pixel", IndexedImage(1, 1, 200)},
        {"flat", IndexedImage(640, 480, 7)},
        // Noise fills the code table over and over: clears, 12-bit codes.
        {"noise of 256 colours", Noise(300, 211, 5, 256)},
        {"noise of 2 colours", Noise(97, 61, 9, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> gif = EncodeGif(c.image, GreyPalette());
        const auto decoded = gif_test::DecodeWithGiflib(gif);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.image.width);
        EXPECT_EQ(decoded->height, c.image.height);
        EXPECT_EQ(decoded->pixels, c.image.pixels);
        ASSERT_EQ(decoded->palette.size(), 768u);
        EXPECT_EQ(decoded->palette[3 * 10 + 1], 245);
    }
}

TEST(GifWriter, ClearsBeforeTheCodeTableFills) {
    const std::vector<uint8_t> gif = EncodeGif(Noise(300, 211, 5, 256), GreyPalette());
    const CodeStreamWalk walk = WalkCodeStream(std::span(gif).subspan(lzwStart));
    EXPECT_TRUE(walk.ended);
    EXPECT_GT(walk.clears, 10);
    EXPECT_LT(walk.largestTable, 4096);
    EXPECT_GT(walk.largestTable, 4000);  // but uses nearly all of it
}

TEST(GifWriter, HasTheOneFixedForm) {
    const std::vector<uint8_t> gif = EncodeGif(IndexedImage(3, 2, 1), GreyPalette());
    const std::vector<uint8_t> head(gif.begin(), gif.begin() + 13);
    EXPECT_EQ(head, (std::vector<uint8_t>{'G', 'I', 'F', '8', '7', 'a', 3, 0, 2, 0, 0xF7, 0, 0}));
    const std::vector<uint8_t> descriptor(gif.begin() + 13 + 768, gif.begin() + lzwStart + 1);
    EXPECT_EQ(descriptor, (std::vector<uint8_t>{',', 0, 0, 0, 0, 3, 0, 2, 0, 0, 8}));
    EXPECT_EQ(gif.back(), ';');
    EXPECT_EQ(gif[gif.size() - 2], 0);  // end of the data sub-blocks
}

TEST(TgaWriter, PutsMapAndPixelsAtTheFixedOffsets) {
    IndexedImage image(5, 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 17);
    const std::vector<uint8_t> tga = EncodeTga(image, GreyPalette());
    ASSERT_EQ(tga.size(), tgaPixelOffset + 15 + tgaFooterSize);
    const std::vector<uint8_t> header(tga.begin(), tga.begin() + 18);
    EXPECT_EQ(header,
              (std::vector<uint8_t>{0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 5, 0, 3, 0, 8, 0x20}));
    // Entry 10 is stored blue, green, red.
    EXPECT_EQ(tga[tgaMapOffset + 30], 5);
    EXPECT_EQ(tga[tgaMapOffset + 31], 245);
    EXPECT_EQ(tga[tgaMapOffset + 32], 10);
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), tga.begin() + tgaPixelOffset));
    const std::string footer(tga.end() - 18, tga.end() - 1);
    EXPECT_EQ(footer, "TRUEVISION-XFILE.");
}

TEST(IcoWriter, WritesFourBitImagesWithMasks) {
    IconImage icon{IndexedImage(16, 16, 3), {}};
    icon.picture.At(0, 0) = 0;   // transparent, top left
    icon.picture.At(1, 15) = 9;  // bottom row, second pixel
    const std::vector<uint8_t> ico = EncodeIco({icon});
    const size_t dib = 6 + 16;
    const size_t rows = dib + 40 + 64;  // header, 16 colours
    ASSERT_EQ(ico.size(), rows + 16 * 8 + 16 * 4);
    EXPECT_EQ((std::vector<uint8_t>(ico.begin(), ico.begin() + 6)),
              (std::vector<uint8_t>{0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(ico[6], 16);
    EXPECT_EQ(ico[6 + 12], dib);                   // image offset
    EXPECT_EQ(ico[dib + 8], 32);                   // height counts colour and mask
    EXPECT_EQ(ico[rows + 0], 0x39);                // bottom row first: pixels 3, 9
    EXPECT_EQ(ico[rows + 15 * 8], 0x03);           // top row: transparent 0, then 3
    EXPECT_EQ(ico[rows + 16 * 8 + 15 * 4], 0x80);  // mask of the top row
    EXPECT_EQ(ico[rows + 16 * 8], 0x00);
}
