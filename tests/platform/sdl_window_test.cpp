// The SDL host's window: where the frame goes on a screen of any size, and
// the program icon it is given (decoded without SDL, then made a surface).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/icon_image.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/window_icon.h"
#include "tests/support/files.h"

namespace {

TEST(FitFrame, KeepsTheAspectAndUsesWholeFactorsWhereTheyFit) {
    struct Case {
        int width, height;
        SDL_Rect expected;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1920, 1080, {320, 60, 1280, 960}},  // x2.25 by height: x2
        {1366, 768, {363, 144, 640, 480}},   // x1.6: x1, centred
        {2560, 1600, {320, 80, 1920, 1440}},
        {320, 240, {0, 0, 320, 240}},  // smaller than the frame: scaled down
        {480, 480, {0, 60, 480, 360}},
    };
    for (const Case& c : cases) {
        const SDL_Rect got = platform::FitFrame(c.width, c.height, 640, 480);
        EXPECT_EQ(std::vector<int>({got.x, got.y, got.w, got.h}),
                  std::vector<int>({c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
            << c.width << "x" << c.height;
    }
}

TEST(WindowIcon, TheProgramIconDecodesAndCutFilesAreRefused) {
    const std::vector<uint8_t> ico = ReadResource("icon.ico");
    ASSERT_FALSE(ico.empty());
    const std::optional<platform::IconImage> icon = platform::DecodeIcon(ico);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32);  // the larger of its two images
    EXPECT_EQ(icon->height, 32);
    ASSERT_EQ(icon->argb.size(), 32u * 32u);
    EXPECT_EQ(icon->argb[0] >> 24, 0u) << "outside the disc is transparent";
    EXPECT_EQ(icon->argb[16 * 32 + 16] >> 24, 0xFFu) << "the middle is opaque";

    // Every cut of the file, and a depth we do not read.
    for (size_t size = 0; size < ico.size(); ++size)
        EXPECT_FALSE(platform::DecodeIcon(std::span(ico).first(size))) << size;
    std::vector<uint8_t> deep = ico;
    const size_t largestImage = deep[18] | deep[19] << 8;  // the first entry's offset
    deep[largestImage + 14] = 24;
    EXPECT_FALSE(platform::DecodeIcon(deep));
    EXPECT_EQ(platform::DecodeWindowIcon(deep), nullptr);
}

TEST(WindowIcon, TheSurfaceHoldsTheDecodedPixelsRowByRow) {
    const std::vector<uint8_t> ico = ReadResource("icon.ico");
    const std::optional<platform::IconImage> icon = platform::DecodeIcon(ico);
    ASSERT_TRUE(icon);
    SDL_Surface* surface = platform::DecodeWindowIcon(ico);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, icon->width);
    ASSERT_EQ(surface->h, icon->height);
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
        EXPECT_EQ(std::vector<uint32_t>(row, row + surface->w),
                  std::vector<uint32_t>(icon->argb.begin() + y * icon->width,
                                        icon->argb.begin() + (y + 1) * icon->width))
            << "row " << y;
    }
    SDL_FreeSurface(surface);
}

}  // namespace
