// The committed pictures: rebuilt byte for byte from their sources, in the
// form the program reads, with the key colours where the frame composition
// needs them and nowhere else.
#include <gtest/gtest.h>

#include <set>

#include "effects/screen_layout.h"
#include "pixels/pixel_format.h"
#include "effects/text_pages.h"
#include "gif/gif_reader.h"
#include "tests/support/files.h"
#include "tests/support/giflib_reference.h"
#include "tests/encode/code_stream_walk.h"
#include "art/asset_builders.h"
#include "encode/tga_writer.h"
#include "io/whole_file.h"

namespace {

const std::string resources = std::string(QUARN_SOURCE_DIR) + "/resources";
// Has to stay below `resources`: globals of one file are initialised in the order of their
// definition.
const std::string art = resources + "/art";

std::vector<uint8_t> Committed(const std::string& name) { return ReadResource(name); }

// The order matters: the sprite test takes index 0 as 565 and index 1 as 555.
const PixelFormatInfo layouts[] = {AnalyseMasks(0xF800, 0x07E0, 0x001F),
                                   AnalyseMasks(0x7C00, 0x03E0, 0x001F)};

uint16_t Pack(const PixelFormatInfo& layout, const Rgb& c) {
    return PackColor(layout, c.red, c.green, c.blue);
}
uint16_t Pack(const PixelFormatInfo& layout, const KeyTriple& k) {
    return PackColor(layout, k.red, k.green, k.blue);
}

// The picture as its file holds it: giflib for the GIFs (the reference
// decoder, so our own decoder's faults cannot hide faults of the pictures), the fixed offsets
// for the TGAs.
struct FilePicture {
    int width, height;
    // Row by row from the top left, width * height entries; At relies on this and checks no
    // bounds.
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// A file that does not decode records a failure and gives an empty picture of width 0. Callers
// therefore assert the width before they read a pixel.
FilePicture FromGif(const std::string& name) {
    const auto gif = gif_test::DecodeWithGiflib(Committed(name));
    if (!gif) {
        ADD_FAILURE() << name << " does not decode";
        return {};
    }
    FilePicture picture{gif->width, gif->height, {}};
    // The palette is a flat run of red, green, blue bytes: index 5 is found at 15, 16 and 17.
    for (uint8_t index : gif->pixels)
        picture.pixels.push_back(
            Rgb{gif->palette[3 * index], gif->palette[3 * index + 1], gif->palette[3 * index + 2]});
    return picture;
}

// Takes the size from the caller, not from the header, and does not check the file's length;
// callers check that first.
FilePicture FromTga(const std::vector<uint8_t>& file, int width, int height) {
    FilePicture picture{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        // Each pixel is an index into a map of 3-byte entries. TGA stores them as blue, green,
        // red, hence the reversed order below.
        const uint8_t* entry = &file[tgaMapOffset + 3 * file[tgaPixelOffset + i]];
        picture.pixels.push_back(Rgb{entry[2], entry[1], entry[0]});
    }
    return picture;
}

}  // namespace

TEST(Assets, RebuildByteForByte) {
    const std::vector<BuiltAsset> built = BuildAssets(art);
    std::set<std::string> names;
    for (const BuiltAsset& asset : built) {
        names.insert(asset.name);
        EXPECT_TRUE(asset.bytes == Committed(asset.name))
            << asset.name << " differs from its sources; run quarn-tool build-assets resources";
    }
    // The loop only sees what was built; comparing the names also catches an asset that is missing
    // or new.
    EXPECT_EQ(names, (std::set<std::string>{"background.gif", "sprite.gif", "font.tga",
                                            "texture.tga", "icon.ico"}));
}

// Checks the raw GIF header first, then compares in a chain: giflib's pixels with the drawing, and
// our decoder's pixels and palette with giflib's. The step that fails tells whether the file or
// our decoder is off.
TEST(Assets, GifsHaveTheProgramsFormAndDecodeAsDrawn) {
    struct Case {
        const char* file;
        const char* picture;
        int width, height;
    } cases[] = {{"background.gif", "background", screenWidth, screenHeight},
                 {"sprite.gif", "sprite", spriteArea.width, spriteArea.height}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> gif = Committed(c.file);
        // 13 bytes of header and screen descriptor, 768 of colour table, 10 of image descriptor
        // and 1 for the code size. The last byte read directly below is at 791, so more than 792
        // bytes are enough.
        ASSERT_GT(gif.size(), 13u + 768 + 11);
        // The top bit announces a global table; the low three bits, 7, give its size as 2 to the
        // power 7 + 1.
        EXPECT_EQ(gif[10], 0xF7);  // 256-entry global table
        const size_t descriptor = 13 + 768;
        EXPECT_EQ(gif[descriptor], ',');  // no extension before the image
        // Sizes are stored low byte first, and the shift binds tighter than the or: 0x80 and 0x02
        // give 128 | 512 = 640.
        EXPECT_EQ(gif[descriptor + 5] | gif[descriptor + 6] << 8, c.width);
        EXPECT_EQ(gif[descriptor + 7] | gif[descriptor + 8] << 8, c.height);
        EXPECT_EQ(gif[descriptor + 9], 0);   // no local table, not interlaced
        EXPECT_EQ(gif[descriptor + 10], 8);  // LZW minimum code size
        const CodeStreamWalk walk = WalkCodeStream(std::span(gif).subspan(descriptor + 10));
        EXPECT_TRUE(walk.ended);
        // GIF codes have at most 12 bits, so 4096 entries would be a full table.
        EXPECT_LT(walk.largestTable, 4096);

        const ArtPicture drawn = DrawArtPicture(art, c.picture);
        const auto decoded = gif_test::DecodeWithGiflib(gif);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        EXPECT_TRUE(decoded->pixels == drawn.image.pixels);
        const std::unique_ptr<DecodedImage> ours = DecodeGif(gif);
        ASSERT_TRUE(ours);
        EXPECT_TRUE(ours->pixels == decoded->pixels);
        EXPECT_EQ(std::vector<uint8_t>(ours->palette, ours->palette + 768), decoded->palette);
    }
}

// Inside the warp window the key colour may appear, outside it may not, and the whole sprite area
// must consist of it.
TEST(Assets, WarpWindowIsTheOnlyOverlayKeyAndHoldsTheSprite) {
    const FilePicture background = FromGif("background.gif");
    ASSERT_EQ(background.width, screenWidth);
    const Rgb windowColour{overlayKeyTriple.red, overlayKeyTriple.green, overlayKeyTriple.blue};
    int windowPixels = 0;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const Rgb c = background.At(x, y);
            const bool inRegion = warpWindow.Contains(x, y);
            // The window is recognised by its full 24-bit colour. Every other pixel is compared
            // after packing, since distinct colours can become equal in 16 bits.
            if (c == windowColour) {
                ++windowPixels;
                ASSERT_TRUE(inRegion) << x << "," << y;
                continue;
            }
            // Anything else that reduced to the key would be a hole in the frame.
            for (const PixelFormatInfo& layout : layouts)
                ASSERT_NE(Pack(layout, c), Pack(layout, overlayKeyTriple)) << x << "," << y;
        }
    }
    // Without a lower bound, a background with no key pixels at all would get through the loop.
    EXPECT_GT(windowPixels, 200 * 200);
    // The sprite flashes inside the warp window and must land on the effect.
    for (int y = spriteArea.top; y < spriteArea.Bottom(); ++y)
        for (int x = spriteArea.left; x < spriteArea.Right(); ++x)
            ASSERT_EQ(background.At(x, y), windowColour) << x << "," << y;
}

TEST(Assets, SpriteSurroundingsReduceToTheSpriteKeyInBothLayouts) {
    const FilePicture sprite = FromGif("sprite.gif");
    ASSERT_EQ(sprite.width, spriteArea.width);
    const Rgb key{spriteKeyTriple.red, spriteKeyTriple.green, spriteKeyTriple.blue};
    // Distinct 24-bit colours that pack to the sprite key, each kept as one number 0xRRGGBB.
    std::set<uint32_t> keyShades;
    int strokes = 0;
    for (int y = 0; y < sprite.height; ++y) {
        for (int x = 0; x < sprite.width; ++x) {
            const Rgb c = sprite.At(x, y);
            const bool transparent565 = Pack(layouts[0], c) == Pack(layouts[0], spriteKeyTriple);
            const bool transparent555 = Pack(layouts[1], c) == Pack(layouts[1], spriteKeyTriple);
            ASSERT_EQ(transparent565, transparent555) << x << "," << y;  // same outline in both
            if (transparent565)
                keyShades.insert(uint32_t(c.red) << 16 | c.green << 8 | c.blue);
            else
                ++strokes;
            // The outermost ring of pixels must be transparent, so that no stroke touches the edge
            // of the sprite.
            const bool border = x == 0 || y == 0 || x == sprite.width - 1 || y == sprite.height - 1;
            if (border) {
                ASSERT_TRUE(transparent565) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(sprite.At(0, 0), key);
    // More than one shade means that some transparent pixels differ from the exact key and match
    // it only once packed.
    EXPECT_GT(keyShades.size(), 1u);  // the key and its neighbouring shades
    EXPECT_GT(strokes, 200);
}

// The strip is 832 x 16 pixels, 52 cells of 16 x 16 side by side. Pure red is the background; any
// other colour counts as a stroke and must stay distinct from the text key in both layouts.
TEST(Assets, FontIsTheStripTheLoaderReads) {
    const std::vector<uint8_t> file = Committed("font.tga");
    ASSERT_GE(file.size(), fontMinimumSize);
    EXPECT_EQ(file[2], 1);  // colour-mapped
    // Low byte first: 832 is stored as 64 and 3, and 64 | 3 << 8 = 832.
    EXPECT_EQ(file[12] | file[13] << 8, 832);
    EXPECT_EQ(file[14] | file[15] << 8, 16);
    EXPECT_EQ(file[17] & 0x20, 0x20);  // top row stored first
    const FilePicture strip = FromTga(file, 832, 16);
    const Rgb red{255, 0, 0};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 832; ++x) {
            const Rgb c = strip.At(x, y);
            if (c == red) continue;
            // A stroke that reduced to the key would vanish from the page.
            for (const PixelFormatInfo& layout : layouts)
                ASSERT_NE(Pack(layout, c), Pack(layout, textKeyTriple)) << x << "," << y;
        }
    }
    // Cell n starts at column 16 * n, so the last one, 51, covers 816 to 831. The minimum catches
    // a cell left blank.
    for (int glyph = 0; glyph < glyphCount; ++glyph) {
        int strokes = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) strokes += !(strip.At(glyph * 16 + x, y) == red);
        EXPECT_GT(strokes, 10) << "glyph " << glyph;
    }
    // The bottom row of '@' is the strip's last 16 bytes: background.
    for (int x = 832 - 16; x < 832; ++x) EXPECT_EQ(strip.At(x, 15), red);
}

TEST(Assets, TextureIsExactlyTheLoadersSizeAndTiles) {
    const std::vector<uint8_t> file = Committed("texture.tga");
    // The 256 x 256 one-byte pixels take 65536 of these bytes; the other 812 hold everything else
    // in the file.
    ASSERT_EQ(file.size(), 66348u);
    EXPECT_EQ(file[12] | file[13] << 8, 256);
    EXPECT_EQ(file[14] | file[15] << 8, 256);
    const FilePicture texture = FromTga(file, 256, 256);
    // Across the wrap the colours change no more than between neighbours
    // inside; a seam would stand out as the largest step of all.
    auto step = [&](int x0, int y0, int x1, int y1) {
        // The mask wraps the second point, so x1 = 256 reads column 0 and the last column is
        // compared with the first.
        const Rgb a = texture.At(x0, y0), b = texture.At(x1 & 255, y1 & 255);
        return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
    };
    double inside = 0, seam = 0;
    for (int i = 0; i < 256; ++i) {
        // Sums the step from right edge to left and from bottom edge to top, 512 pairs in all; the
        // line below sums as many pairs across the middle for comparison.
        seam += step(255, i, 256, i) + step(i, 255, i, 256);
        inside += step(127, i, 128, i) + step(i, 127, i, 128);
    }
    // Allows the seam up to twice the change in the middle. The added 1 lets a texture without any
    // change in either place pass.
    EXPECT_LT(seam, 2 * inside + 1);
    std::set<uint8_t> used(file.begin() + tgaPixelOffset, file.begin() + tgaPixelOffset + 65536);
    // More than half of the 256 possible indices have to occur, which a nearly flat picture would
    // not reach.
    EXPECT_GT(used.size(), 128u);
}

TEST(Assets, IconHoldsSquareFourBitImages) {
    const std::vector<uint8_t> ico = Committed("icon.ico");
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(ico[2], 1);  // an icon, not a cursor
    const int count = ico[4];
    ASSERT_GE(count, 1);
    for (int i = 0; i < count; ++i) {
        // The directory follows a 6-byte header with 16 bytes per image, so entry 1 starts at byte
        // 22.
        const uint8_t* entry = &ico[6 + 16 * i];
        // Only the top byte needs the cast: as an int, a value of 128 or more shifted by 24 would
        // not fit.
        const uint32_t size =
            entry[8] | entry[9] << 8 | entry[10] << 16 | uint32_t(entry[11]) << 24;
        const uint32_t offset =
            entry[12] | entry[13] << 8 | entry[14] << 16 | uint32_t(entry[15]) << 24;
        // Keeps the header reads below within the file. The sum is formed in size_t, so on a
        // 64-bit host it cannot wrap as two 32-bit values could.
        ASSERT_LE(size_t(offset) + size, ico.size());
        EXPECT_EQ(entry[0], entry[1]);
        EXPECT_EQ(ico[offset], 40);                // BITMAPINFOHEADER
        // The header counts the rows of the colour image and the mask together, so an image 32
        // pixels high says 64.
        EXPECT_EQ(ico[offset + 8], 2 * entry[1]);  // colour and mask
        EXPECT_EQ(ico[offset + 14], 4);            // bits per pixel
    }
}
