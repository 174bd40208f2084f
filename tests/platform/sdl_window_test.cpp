// The SDL host's window: where the frame goes on a screen of any size, and
// the program icon it is given.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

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
    SDL_Surface* icon = platform::DecodeWindowIcon(ico);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->w, 32);  // the larger of its two images
    EXPECT_EQ(icon->h, 32);
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(icon->pixels) +
                                                 y * icon->pitch)[x];
    };
    EXPECT_EQ(pixel(0, 0) >> 24, 0u) << "outside the disc is transparent";
    EXPECT_EQ(pixel(16, 16) >> 24, 0xFFu) << "the middle is opaque";
    SDL_FreeSurface(icon);

    // Every cut of the file, and a depth we do not read.
    for (size_t size = 0; size < ico.size(); ++size)
        EXPECT_EQ(platform::DecodeWindowIcon(std::span(ico).first(size)), nullptr) << size;
    std::vector<uint8_t> deep = ico;
    const size_t largestImage = deep[18] | deep[19] << 8;  // the first entry's offset
    deep[largestImage + 14] = 24;
    SDL_Surface* refused = platform::DecodeWindowIcon(deep);
    EXPECT_EQ(refused, nullptr);
    SDL_FreeSurface(refused);
}

}  // namespace
