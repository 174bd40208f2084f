// Picture surfaces made from the program's own resources on the layer's
// software DirectDraw, in both pixel layouts.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <string>
#include <vector>

#include "display/display_device.h"
#include "display/image_surfaces.h"
#include "pixels/pixel_format.h"
#include "platform/api.h"
#include "platform/win32/host.h"
#include "tests/display/test_display.h"

namespace {

// The layer's own clock and threads; only the display's layout is chosen.
struct LayoutHost : platform::Host {
    platform::PixelMasks masks;
    explicit LayoutHost(platform::PixelMasks m) : masks(m) { platform::InstallHost(this); }
    ~LayoutHost() override { platform::InstallHost(nullptr); }
    uint64_t NowMs() override { return 0; }
    void Sleep(uint32_t) override {}
    void WaitForEvents(std::optional<uint64_t>) override {}
    void ScreenSize(int& width, int& height) override {
        width = 640;
        height = 480;
    }
    platform::PixelMasks DisplayMasks() override { return masks; }
};

std::vector<uint16_t> PackedGif(const char* file, const PixelFormatInfo& format, int& width,
                                int& height) {
    int error = 0;
    const std::string path = std::string(QUARN_SOURCE_DIR) + "/resources/" + file;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(gif, nullptr);
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    const SavedImage& image = gif->SavedImages[0];
    width = image.ImageDesc.Width;
    height = image.ImageDesc.Height;
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const GifColorType c = gif->SColorMap->Colors[image.RasterBits[i]];
        pixels[i] = PackColor(format, c.Red, c.Green, c.Blue);
    }
    DGifCloseFile(gif, &error);
    return pixels;
}

std::vector<uint16_t> SurfacePixels(LPDIRECTDRAWSURFACE surface, int width, int height) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    const auto* first = static_cast<const uint16_t*>(desc.lpSurface);
    std::vector<uint16_t> pixels(first, first + static_cast<size_t>(width) * height);
    surface->Unlock(desc.lpSurface);
    return pixels;
}

class ImageSurfaces : public ::testing::TestWithParam<platform::PixelMasks> {
  protected:
    void SetUp() override {
        window_ = StartTestDisplay("image surfaces");
        ASSERT_NE(window_, nullptr);
        AnalysePixelFormat();
    }
    void TearDown() override {
        ReleaseDisplay();
        DestroyWindow(window_);
    }

    LayoutHost host_{GetParam()};
    HWND window_ = nullptr;
};

TEST_P(ImageSurfaces, PictureConvertedPixelForPixel) {
    const struct {
        const char* name;
        const char* file;
        RECT expected;
    } pictures[] = {{"#117", "background.gif", {0, 0, 640, 480}},
                    {"#119", "sprite.gif", {0, 0, 56, 61}}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.file);
        LPDIRECTDRAWSURFACE surface = nullptr;
        RECT rect{7, 7, 7, 7};
        ASSERT_EQ(CreateImageSurface(&surface, picture.name, &rect), 1);
        EXPECT_EQ(rect.right, picture.expected.right);
        EXPECT_EQ(rect.bottom, picture.expected.bottom);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        int width = 0, height = 0;
        const std::vector<uint16_t> expected = PackedGif(picture.file, pixelFormat, width, height);
        EXPECT_EQ(SurfacePixels(surface, width, height), expected);
        surface->Release();
    }
}

TEST_P(ImageSurfaces, NoPictureNoSurface) {
    for (const char* name : {"#118", "#121"}) {  // missing; a TGA, not a GIF
        SCOPED_TRACE(name);
        LPDIRECTDRAWSURFACE surface = nullptr;
        RECT rect{1, 2, 3, 4};
        EXPECT_EQ(CreateImageSurface(&surface, name, &rect), 0);
        EXPECT_EQ(surface, nullptr);
        EXPECT_EQ(rect.left, 1);
        EXPECT_EQ(rect.bottom, 4);
    }
}

// The overlay is the background's (391, 3) region; its key colour pixels are
// see-through, the rest covers what is behind.
TEST_P(ImageSurfaces, OverlayCutFromTheBackgroundAndKeyed) {
    RECT backgroundRect{};
    ASSERT_EQ(CreateImageSurface(&backgroundSurface, "#117", &backgroundRect), 1);
    CreateOverlayFromBackground(&frameOverlaySurface, 391, 3, 244, 241);
    ASSERT_NE(frameOverlaySurface, nullptr);
    const std::vector<uint16_t> background = SurfacePixels(backgroundSurface, 640, 480);

    LPDIRECTDRAWSURFACE target = nullptr;
    ASSERT_EQ(CreateOffscreenSurface(&target, 244, 241), DD_OK);
    const uint16_t behind = 0x1234;
    std::vector<uint16_t> fill(244 * 241, behind);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    std::copy(fill.begin(), fill.end(), static_cast<uint16_t*>(desc.lpSurface));
    target->Unlock(desc.lpSurface);
    RECT whole{0, 0, 244, 241};
    ASSERT_EQ(
        target->BltFast(0, 0, frameOverlaySurface, &whole, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY),
        DD_OK);

    const uint16_t key =
        PackColor(overlayKeyTriple.red, overlayKeyTriple.green, overlayKeyTriple.blue);
    const std::vector<uint16_t> shown = SurfacePixels(target, 244, 241);
    int seeThrough = 0;
    for (int y = 0; y < 241; ++y) {
        for (int x = 0; x < 244; ++x) {
            const uint16_t source = background[(3 + y) * 640 + 391 + x];
            seeThrough += source == key;
            ASSERT_EQ(shown[y * 244 + x], source == key ? behind : source) << x << "," << y;
        }
    }
    EXPECT_GT(seeThrough, 0);
    target->Release();
}

TEST_P(ImageSurfaces, NoOverlayWithoutBackground) {
    ASSERT_EQ(backgroundSurface, nullptr);
    CreateOverlayFromBackground(&frameOverlaySurface, 391, 3, 244, 241);
    EXPECT_EQ(frameOverlaySurface, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageSurfaces,
                         ::testing::Values(platform::rgb565Masks, platform::rgb555Masks),
                         [](const auto& info) {
                             return info.param.green == 0x07E0 ? "rgb565" : "rgb555";
                         });

}  // namespace
