// Picture surfaces made from the program's own pictures on the layer's
// software DirectDraw, in both pixel layouts.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <string>
#include <vector>

#include "effects/screen_layout.h"
#include "display/display_device.h"
#include "display/image_surfaces.h"
#include "gif/decoded_image.h"
#include "pixels/pixel_format.h"
#include "platform/api.h"
#include "tests/support/test_display.h"
#include "tests/support/test_host.h"

namespace {

// The picture as giflib reads it, in the form the program's decoder gives.
DecodedImage GiflibPicture(const char* file) {
    int error = 0;
    const std::string path = std::string(QUARN_SOURCE_DIR) + "/resources/" + file;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(gif, nullptr);
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    const SavedImage& saved = gif->SavedImages[0];
    DecodedImage image{
        8, saved.ImageDesc.Width, saved.ImageDesc.Height, gif->SColorMap->ColorCount, {}, {}};
    // The colour map is flattened to three bytes an entry in the order red, green, blue, so colour
    // 2 fills bytes 6 to 8.
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
        const GifColorType c = gif->SColorMap->Colors[i];
        image.palette[3 * i] = c.Red;
        image.palette[3 * i + 1] = c.Green;
        image.palette[3 * i + 2] = c.Blue;
    }
    // The indices are copied out here because closing the file frees giflib's raster.
    image.pixels.assign(saved.RasterBits,
                        saved.RasterBits + static_cast<size_t>(image.width) * image.height);
    DGifCloseFile(gif, &error);
    return image;
}

// Gives the 16-bit pixels a surface should hold, by looking each index up in the palette: index 5
// takes its red, green and blue from bytes 15, 16 and 17.
std::vector<uint16_t> Packed(const DecodedImage& image, const PixelFormatInfo& format) {
    std::vector<uint16_t> pixels;
    for (const uint8_t index : image.pixels) {
        const uint8_t* entry = &image.palette[3 * index];
        pixels.push_back(PackColor(format, entry[0], entry[1], entry[2]));
    }
    return pixels;
}

// Reads the rows as one unbroken run and ignores the pitch, so it relies on surfaces whose rows
// follow each other without padding.
std::vector<uint16_t> SurfacePixels(LPDIRECTDRAWSURFACE surface, int width, int height) {
    DDSURFACEDESC desc{};
    // DirectDraw requires the structure's size to be filled in before the call.
    desc.dwSize = sizeof desc;
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    const auto* first = static_cast<const uint16_t*>(desc.lpSurface);
    // The copy is taken while the surface is locked, as the pointer is valid only until Unlock.
    std::vector<uint16_t> pixels(first, first + static_cast<size_t>(width) * height);
    surface->Unlock(desc.lpSurface);
    return pixels;
}

class ImageSurfaces : public ::testing::TestWithParam<platform::PixelMasks> {
  protected:
    void SetUp() override {
        // The masks have to be in place before the display starts, and the format is analysed only
        // once it is up; the tests then pack their expected colours in that layout.
        host_.masks = GetParam();
        window_ = StartTestDisplay("image surfaces");
        ASSERT_NE(window_, nullptr);
        AnalysePixelFormat();
    }
    void TearDown() override {
        // The overlay test leaves its background and overlay in the global surfaces and does not
        // release them itself, while the last test needs to start with no background. The display
        // goes before the window it was started on.
        ReleaseDisplay();
        DestroyWindow(window_);
    }

    TestHost host_;
    HWND window_ = nullptr;
};

TEST_P(ImageSurfaces, PictureConvertedPixelForPixel) {
    const struct {
        const char* file;
        RECT expected;
    } pictures[] = {{"background.gif", {0, 0, screenWidth, screenHeight}},
                    {"sprite.gif", {0, 0, spriteArea.width, spriteArea.height}}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.file);
        const DecodedImage image = GiflibPicture(picture.file);
        LPDIRECTDRAWSURFACE surface = nullptr;
        // Starting from 7 on every side shows that all four edges are written, including the two
        // that must become 0.
        RECT rect{7, 7, 7, 7};
        ASSERT_EQ(CreateImageSurface(&surface, &image, &rect), 1);
        EXPECT_EQ(rect.right, picture.expected.right);
        EXPECT_EQ(rect.bottom, picture.expected.bottom);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(SurfacePixels(surface, image.width, image.height), Packed(image, pixelFormat));
        surface->Release();
    }
}

TEST_P(ImageSurfaces, NoPictureNoSurface) {
    LPDIRECTDRAWSURFACE surface = nullptr;
    RECT rect{1, 2, 3, 4};
    EXPECT_EQ(CreateImageSurface(&surface, nullptr, &rect), 0);
    EXPECT_EQ(surface, nullptr);
    // The rectangle must keep its old values when there is no picture, so a caller cannot take it
    // for a new size.
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.bottom, 4);
}

// The overlay is the background's warp window region; its key colour pixels
// are see-through, the rest covers what is behind.
TEST_P(ImageSurfaces, OverlayCutFromTheBackgroundAndKeyed) {
    const ScreenArea& w = warpWindow;
    const DecodedImage picture = GiflibPicture("background.gif");
    RECT backgroundRect{};
    // The background goes into the global surface first, since the overlay call below is given no
    // source and reads from there.
    ASSERT_EQ(CreateImageSurface(&backgroundSurface, &picture, &backgroundRect), 1);
    CreateOverlayFromBackground(&frameOverlaySurface, w.left, w.top, w.width, w.height);
    ASSERT_NE(frameOverlaySurface, nullptr);
    const std::vector<uint16_t> background =
        SurfacePixels(backgroundSurface, screenWidth, screenHeight);

    LPDIRECTDRAWSURFACE target = nullptr;
    ASSERT_EQ(CreateOffscreenSurface(&target, w.width, w.height), DD_OK);
    const uint16_t behind = 0x1234;
    // The target starts in one known colour, so a pixel the blit skips can be told from one it
    // copies.
    std::vector<uint16_t> fill(w.width * w.height, behind);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    std::copy(fill.begin(), fill.end(), static_cast<uint16_t*>(desc.lpSurface));
    target->Unlock(desc.lpSurface);
    RECT whole{0, 0, w.width, w.height};
    ASSERT_EQ(
        target->BltFast(0, 0, frameOverlaySurface, &whole, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY),
        DD_OK);

    // The key is packed in the layout under test, because it is compared with raw surface pixels
    // below.
    const uint16_t key =
        PackColor(overlayKeyTriple.red, overlayKeyTriple.green, overlayKeyTriple.blue);
    const std::vector<uint16_t> shown = SurfacePixels(target, w.width, w.height);
    int seeThrough = 0;
    for (int y = 0; y < w.height; ++y) {
        for (int x = 0; x < w.width; ++x) {
            // Overlay pixel (0, 0) comes from row w.top, column w.left of the background, whose
            // rows are screenWidth pixels long.
            const uint16_t source = background[(w.top + y) * screenWidth + w.left + x];
            seeThrough += source == key;
            ASSERT_EQ(shown[y * w.width + x], source == key ? behind : source) << x << "," << y;
        }
    }
    // Without at least one key pixel the loop above would pass without having tested transparency
    // at all.
    EXPECT_GT(seeThrough, 0);
    target->Release();
}

TEST_P(ImageSurfaces, NoOverlayWithoutBackground) {
    ASSERT_EQ(backgroundSurface, nullptr);
    CreateOverlayFromBackground(&frameOverlaySurface, warpWindow.left, warpWindow.top,
                                warpWindow.width, warpWindow.height);
    EXPECT_EQ(frameOverlaySurface, nullptr);
}

// Each test of the fixture runs once per layout. The green mask is enough to name them: 0x07E0 has
// six bits, the other layout's green has five.
INSTANTIATE_TEST_SUITE_P(Layouts, ImageSurfaces,
                         ::testing::Values(platform::rgb565Masks, platform::rgb555Masks),
                         [](const auto& info) {
                             return info.param.green == 0x07E0 ? "rgb565" : "rgb555";
                         });

}  // namespace
