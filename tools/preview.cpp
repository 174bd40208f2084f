#include "tools/preview.h"

#include <algorithm>
#include <array>
#include <optional>

#include "effects/page_texts.h"
#include "effects/text_pages.h"
#include "effects/warp.h"
#include "gif/gif_reader.h"
#include "pixels/pixel_format.h"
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

// Copies `source` to (left, top) of the still, skipping pixels equal to
// `key` when there is one.
void Blit(std::vector<uint16_t>& still, const uint16_t* source, int width, int height,
          int sourcePitch, int left, int top, std::optional<uint16_t> key) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint16_t pixel = source[y * sourcePitch + x];
            if (pixel != key) still[(top + y) * screenWidth + left + x] = pixel;
        }
}

}  // namespace

std::vector<uint16_t> ComposeStill(const PreviewSources& sources, const PixelFormatInfo& layout,
                                   int page) {
    if (page < 1 || page > pageCount)
        throw QuarnError("page must be 1.." + std::to_string(pageCount));
    pixelFormat = layout;
    const Picture background = DecodePicture(sources.background, "background");
    const Picture sprite = DecodePicture(sources.sprite, "sprite");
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
    Blit(still, warpBuffer, w.width, w.height, warpWidth, w.left, w.top, std::nullopt);
    Blit(still, &background.pixels[w.top * screenWidth + w.left], w.width, w.height, screenWidth,
         w.left, w.top, overlayKey);
    Blit(still, sprite.pixels.data(), std::min(sprite.width, screenWidth - spriteArea.left),
         std::min(sprite.height, screenHeight - spriteArea.top), sprite.width, spriteArea.left,
         spriteArea.top, spriteKey);
    RenderPage(pageTexts[page - 1]);
    Blit(still, PageCanvas, textArea.width, textArea.height, canvasSize, textArea.left,
         textArea.top, textKeyColour);
    return still;
}

std::vector<uint8_t> ExpandToRgb(const std::vector<uint16_t>& pixels,
                                 const PixelFormatInfo& layout) {
    auto widen = [](uint32_t field, int width) {
        uint32_t value = field << (8 - width);
        for (int filled = width; filled < 8; filled += width) value |= value >> width;
        return uint8_t(value);
    };
    std::vector<uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (uint16_t p : pixels) {
        rgb.push_back(
            widen((p >> layout.redShift) & ((1u << layout.redWidth) - 1), layout.redWidth));
        rgb.push_back(
            widen((p >> layout.greenShift) & ((1u << layout.greenWidth) - 1), layout.greenWidth));
        rgb.push_back(
            widen((p >> layout.blueShift) & ((1u << layout.blueWidth) - 1), layout.blueWidth));
    }
    return rgb;
}
