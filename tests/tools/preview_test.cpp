// The review still: each part of the screen shows what the frame composition
// would put there.
#include <gtest/gtest.h>

#include "effects/screen_layout.h"
#include "effects/page_texts.h"
#include "effects/text_pages.h"
#include "effects/warp.h"
#include "gif/gif_reader.h"
#include "tests/support/files.h"
#include "tools/preview.h"
#include "io/whole_file.h"
#include "tools/tool_common.h"

namespace {

// Checks the composed still pixel by pixel and the widening of 16-bit pixels to RGB. The first
// test composes a still from the four committed assets, then works out each pixel's expected value
// from the decoded background, warpBuffer and PageCanvas. Both buffers are read only after
// ComposeStill has returned. The second test needs no assets.
PreviewSources CommittedSources() {
    return {ReadResource("background.gif"), ReadResource("sprite.gif"), ReadResource("font.tga"),
            ReadResource("texture.tga")};
}

}  // namespace

TEST(Preview, ComposesEffectFrameSpriteAndTextOverTheBackground) {
    const PreviewSources sources = CommittedSources();
    const PixelFormatInfo layout = AnalyseMasks(0x7C00, 0x03E0, 0x001F);
    const std::vector<uint16_t> still = ComposeStill(sources, layout, 2);
    const std::unique_ptr<DecodedImage> background = DecodeGif(sources.background);
    ASSERT_TRUE(background);
    auto backgroundAt = [&](int x, int y) {
        const uint8_t* c = background->palette + 3 * background->pixels[y * screenWidth + x];
        return PackColor(layout, c[0], c[1], c[2]);
    };
    // The comparison is made on packed values, so a palette colour that packs to the same 15 bits
    // also counts as part of the effect window.
    const uint16_t windowKey = PackColor(layout, 0, 41, 140);
    int effectPixels = 0, textPixels = 0;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const uint16_t shown = still[y * screenWidth + x];
            const bool sprite = spriteArea.Contains(x, y);
            const bool text = textArea.Contains(x, y);
            if (backgroundAt(x, y) == windowKey) {
                // Pixels inside spriteArea are not compared, but they still count towards
                // effectPixels.
                if (!sprite) {
                    ASSERT_EQ(shown,
                              warpBuffer[(y - warpWindow.top) * warpWidth + x - warpWindow.left])
                        << x << "," << y;
                }
                ++effectPixels;
            } else if (text) {
                // The canvas has its own stride, canvasSize, and its origin at textArea's top left
                // corner. A key-coloured pixel lets the background through.
                const uint16_t glyph =
                    PageCanvas[(y - textArea.top) * canvasSize + x - textArea.left];
                ASSERT_EQ(shown, glyph == textKeyColour ? backgroundAt(x, y) : glyph)
                    << x << "," << y;
                textPixels += glyph != textKeyColour;
            } else if (!sprite) {
                ASSERT_EQ(shown, backgroundAt(x, y)) << x << "," << y;
            }
        }
    }
    // These floors keep the loop from passing with hardly any effect or text pixels compared.
    EXPECT_GT(effectPixels, 40000);
    EXPECT_GT(textPixels, 5000);
    EXPECT_THROW(ComposeStill(sources, layout, 5), QuarnError);
}

TEST(Preview, WidensEveryFieldToEightBits) {
    const PixelFormatInfo layout = AnalyseMasks(0xF800, 0x07E0, 0x001F);
    // 0x0821 holds 1 in every field: five bits widen it to 8, six bits to 4. A full field must
    // reach 255, not 248 or 252.
    const std::vector<uint8_t> rgb =
        ExpandToRgb({0xF800, 0x07E0, 0x001F, 0x0000, 0x0821, 0xFFFF}, layout);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 8, 4, 8, 255,
                                         255, 255}));
}
