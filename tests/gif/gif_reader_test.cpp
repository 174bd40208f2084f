// The container rules: what is read, what is ignored, what gives no image.
#include "gif/gif_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/gif_test_encoder.h"

namespace gif_test {
namespace {

// Builds small GIFs with GifWriter, changes or cuts their bytes where a rule needs it, and checks
// what the reader returns. Most tests go through DecodeGif, which gives an image or none; ParseGif
// and ReadScreenDescriptor are called directly where the blocks or header fields themselves
// matter. SmallImage supplies the same 15 known pixels to most of them, so a test can vary the
// container and still know the expected result.
ImageSpec SmallImage() {
    ImageSpec image{.width = 5, .height = 3, .minCodeSize = 2};
    image.pixels = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2};
    return image;
}

std::vector<uint8_t> SmallFile(const char* version = "89a") {
    return GifWriter().Header(5, 3, MakeTable(2), version).Image(SmallImage()).Trailer().bytes();
}

TEST(GifReader, SignatureVersionIsNotLookedAt) {
    for (const char* version : {"87a", "89a", "???"}) {
        SCOPED_TRACE(version);
        const auto image = DecodeGif(SmallFile(version));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixels, SmallImage().pixels);
    }
    // The three signature letters do count, unlike the version: changing the F alone is enough for
    // no image.
    std::vector<uint8_t> wrong = SmallFile();
    wrong[2] = 'X';
    EXPECT_FALSE(DecodeGif(wrong));
}

TEST(GifReader, NoColourTableGivesPaletteCountZero) {
    const auto bytes = GifWriter().Header(5, 3).Image(SmallImage()).Trailer().bytes();
    const auto image = DecodeGif(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->paletteCount, 0);
    // Samples the first, a middle and the last byte; the OR is zero only if all three are.
    EXPECT_EQ(image->palette[0] | image->palette[383] | image->palette[767], 0);
    EXPECT_EQ(image->pixels, SmallImage().pixels);
}

TEST(GifReader, LocalTableWinsAndFillsThePalette) {
    ImageSpec withLocal = SmallImage();
    withLocal.localTable = MakeTable(2, 77);
    // The global table has 256 colours and the local one 4, so anything left from the global table
    // would show from byte 12 on.
    const auto bytes = GifWriter().Header(5, 3, MakeTable(8)).Image(withLocal).Trailer().bytes();
    const auto image = DecodeGif(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->paletteCount, 4);
    EXPECT_EQ(std::memcmp(image->palette, withLocal.localTable.data(), 12), 0);
    EXPECT_EQ(image->palette[12] | image->palette[767], 0);
}

// Extensions are kept as blocks and change nothing; reading stops at the
// first image, so whatever follows it is never looked at.
TEST(GifReader, ReadsExtensionsThenStopsAtTheFirstImage) {
    const auto bytes = GifWriter()
                           .Header(5, 3, MakeTable(2))
                           .Extension(0xF9, {{0x01, 0, 0, 2}})
                           .Extension(0xFE, {{'a', 'b', 'c'}, {'d'}})
                           .Image(SmallImage())
                           .Raw(std::vector<uint8_t>{0x77, 0x01, 0x02})  // not a block
                           .bytes();
    // ParseGif fills the block list that DecodeGif does not return, which lets the test see where
    // reading stopped.
    GifFile gifFile;
    ParseGif(bytes, gifFile);
    // Two extensions and one image. The raw bytes after the image add no block and do not spoil
    // the result.
    ASSERT_EQ(gifFile.blocks.size(), 3u);
    EXPECT_EQ(gifFile.blocks[0]->extension->label, 0xF9);
    // Sub-blocks stay separate, as "abc" and "d", and are not joined into one.
    ASSERT_EQ(gifFile.blocks[1]->extension->subBlocks.size(), 2u);
    EXPECT_EQ(gifFile.blocks[1]->extension->subBlocks[0], (std::vector<uint8_t>{'a', 'b', 'c'}));
    ASSERT_TRUE(gifFile.blocks[2]->image);
    const auto image = DecodeGif(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, SmallImage().pixels);
}

TEST(GifReader, ScreenDescriptorFields) {
    std::vector<uint8_t> bytes = SmallFile();
    // 0xA9 is 1 010 1 001 in binary: table present, resolution 2 stored for 3, sorted, and table
    // size 1 stored for 2 bits. The table size must stay at 4 colours, since those 12 bytes follow
    // in the file.
    bytes[10] = 0xA9;  // global table of 4, resolution 3, sorted
    bytes[11] = 7;
    bytes[12] = 49;
    ScreenDescriptor screen;
    size_t consumed = 0;
    // The descriptor starts after the 6 bytes of signature and version. The consumed count covers
    // its 7 bytes and the colour table behind it.
    ASSERT_TRUE(ReadScreenDescriptor(std::span(bytes).subspan(6), screen, consumed));
    EXPECT_EQ(consumed, 7u + 12u);
    EXPECT_EQ(screen.screenWidth, 5);
    EXPECT_EQ(screen.screenHeight, 3);
    EXPECT_EQ(screen.colourResolution, 3);
    EXPECT_EQ(screen.globalSorted, 1);
    EXPECT_EQ(screen.globalTableBits, 2);
    EXPECT_EQ(screen.backgroundIndex, 7);
    EXPECT_EQ(screen.aspectRatio, 49);
    EXPECT_EQ(screen.globalPalette.count, 4);
}

TEST(GifReader, NoImageBeforeTheImageDescriptor) {
    // The header's bytes end with the colour table, so dropping the last one cuts into the final
    // colour.
    const std::vector<uint8_t> header = GifWriter().Header(5, 3, MakeTable(2)).bytes();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"signature only", {'G', 'I', 'F'}},
        {"trailer first", GifWriter().Header(5, 3, MakeTable(2)).Trailer().bytes()},
        {"unknown introducer",
         GifWriter().Header(5, 3).Raw(std::vector<uint8_t>{0x00}).Image(SmallImage()).bytes()},
        {"extension without terminator",
         GifWriter().Header(5, 3).Raw(std::vector<uint8_t>{0x21, 0xFE, 3, 'a', 'b', 'c'}).bytes()},
        {"extension sub-block past the end",
         GifWriter().Header(5, 3).Raw(std::vector<uint8_t>{0x21, 0xFE, 9, 'a'}).bytes()},
        {"colour table past the end", std::vector<uint8_t>(header.begin(), header.end() - 1)},
    };
    // The unknown introducer has a valid image behind it: the reader gives up there and does not
    // search ahead for the next block.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeGif(c.bytes));
    }
}

// A file cut anywhere before its first image data byte gives no image; cut
// anywhere after, it still decodes at full size.
TEST(GifReader, EveryCutOfAFile) {
    ImageSpec image = SmallImage();
    image.localTable = MakeTable(3, 5);
    image.minCodeSize = 3;
    const auto bytes =
        GifWriter().Header(5, 3, MakeTable(2)).Extension(0xFE, {{'x', 'y'}}).Image(image).bytes();
    // In order: signature and version, screen descriptor, global table of 4 colours, comment
    // extension, image descriptor, local table of 8 colours. The sum is 65.
    const size_t dataStart = 6 + 7 + 12 + 6 + 10 + 24;  // the minimum-code-size byte
    ASSERT_EQ(bytes[dataStart], 3);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const auto decoded = DecodeGif(std::span(bytes).first(cut));
        // A cut of 65 keeps bytes 0 to 64 and so still lacks the code size; 66 is the first length
        // that decodes.
        if (cut <= dataStart) {
            EXPECT_FALSE(decoded);
            continue;
        }
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 5);
        EXPECT_EQ(decoded->pixels.size(), 15u);
        // Even the shortest accepted cut holds the whole local table, so the count is its 8 and
        // not the global 4.
        EXPECT_EQ(decoded->paletteCount, 8);
    }
}

// No pixels is different from no image: a width of 0 is accepted and the height is still reported.
TEST(GifReader, EmptyImageDecodes) {
    ImageSpec empty{.width = 0, .height = 4, .minCodeSize = 2};
    const auto image = DecodeGif(GifWriter().Header(5, 3).Image(empty).bytes());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->height, 4);
    EXPECT_TRUE(image->pixels.empty());
}

}  // namespace
}  // namespace gif_test
