/*
 * Builds a still by painting layers over one another in a buffer of 16-bit pixels, and widens such
 * pixels to bytes for an image file. Pictures are decoded into the chosen pixel layout first, and
 * each layer after the background goes in through one paste step. The warp and the text are drawn
 * into buffers of their own and copied from there. The format, tables, texture, font and text key
 * are process-wide state, set before either is drawn.
 */
#include "tools/preview.h"

#include <algorithm>
#include <array>
#include <optional>

#include "effects/page_texts.h"
#include "effects/text_pages.h"
#include "effects/warp.h"
#include "gif/gif_reader.h"
#include "pixels/pixel_format.h"
#include "pixels/rgb_table.h"
#include "platform/win32/blit_kernels.h"
#include "tools/tool_common.h"

namespace {

struct Picture {
    int width, height;
    std::vector<uint16_t> pixels;
};

Picture DecodePicture(const std::vector<uint8_t>& bytes, const char* what) {
    const std::unique_ptr<DecodedImage> image = DecodeGif(bytes);
    if (!image) throw QuarnError(std::string("cannot decode the ") + what);
    const std::array<uint16_t, 256> colours = PackPalette(image->palette);
    Picture picture{image->width, image->height, {}};
    picture.pixels.reserve(image->pixels.size());
    for (const uint8_t index : image->pixels) picture.pixels.push_back(colours[index]);
    return picture;
}

// Pastes `source` at (left, top) of the still with the kernels the
// program's blits use: keyed, the source's key pixels leave the still as it was.
void Paste(std::vector<uint16_t>& still, const uint16_t* source, int width, int height,
           int sourcePitch, int left, int top, std::optional<uint16_t> key) {
    // With rows 640 pixels wide, left 10 and top 2 start at 2 * 640 + 10 = 1290. Nothing is
    // clipped here, so the caller passes a rectangle that lies inside the still.
    uint16_t* at = &still[size_t(top) * screenWidth + left];
    if (key)
        platform::CopyPixelsKeyed(at, screenWidth, source, sourcePitch, width, height, *key);
    else
        platform::CopyPixels(at, screenWidth, source, sourcePitch, width, height);
}

}  // namespace

std::vector<uint16_t> ComposeStill(const PreviewSources& sources, const PixelFormatInfo& layout,
                                   int page) {
    if (page < 1 || page > pageCount)
        throw QuarnError("page must be 1.." + std::to_string(pageCount));
    // Comes before the decoding and the key colours: PackPalette and PackColor are passed no
    // layout.
    pixelFormat = layout;
    const Picture background = DecodePicture(sources.background, "background");
    const Picture sprite = DecodePicture(sources.sprite, "sprite");
    // The still starts as a copy of these pixels and is indexed by screenWidth, so any other size
    // would put the pastes in the wrong place.
    if (background.width != screenWidth || background.height != screenHeight)
        throw QuarnError("the background is not 640x480");
    BuildWarpTables();
    if (!LoadTexture(sources.texture)) throw QuarnError("the texture is too short");
    if (!LoadFont(sources.font)) throw QuarnError("the font is too short");
    textKeyColour = PackColor(textKeyTriple.red, textKeyTriple.green, textKeyTriple.blue);
    const uint16_t overlayKey =
        PackColor(overlayKeyTriple.red, overlayKeyTriple.green, overlayKeyTriple.blue);
    const uint16_t spriteKey =
        PackColor(spriteKeyTriple.red, spriteKeyTriple.green, spriteKeyTriple.blue);

    std::vector<uint16_t> still = background.pixels;
    warpState = warpStartState;
    RenderWarp(warpState.originX, warpState.originY, warpState.zoom, uint8_t(warpState.angle));
    const ScreenArea& w = warpWindow;
    Paste(still, warpBuffer, w.width, w.height, warpWidth, w.left, w.top, std::nullopt);
    // The same region of the untouched background goes back over the warp, which stays visible
    // only where the background has the overlay key.
    Paste(still, &background.pixels[w.top * screenWidth + w.left], w.width, w.height, screenWidth,
         w.left, w.top, overlayKey);
    // The size is cut at the right and bottom screen edges, but the pitch stays the full sprite
    // width: with 40 columns left, a 64-pixel row copies 40 and still steps 64.
    Paste(still, sprite.pixels.data(), std::min(sprite.width, screenWidth - spriteArea.left),
         std::min(sprite.height, screenHeight - spriteArea.top), sprite.width, spriteArea.left,
         spriteArea.top, spriteKey);
    RenderPage(pageTexts[page - 1]);
    Paste(still, PageCanvas, textArea.width, textArea.height, canvasSize, textArea.left,
         textArea.top, textKeyColour);
    return still;
}

std::vector<uint8_t> ExpandToRgb(const std::vector<uint16_t>& pixels,
                                 const PixelFormatInfo& layout) {
    const bool rgb555 = layout.greenWidth == 5;
    std::vector<uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (const uint16_t p : pixels) {
        // The colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0x123456
        // becomes 0x12, 0x34, 0x56.
        const uint32_t colour = PixelRgb(p, rgb555);
        rgb.insert(rgb.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
    }
    return rgb;
}
