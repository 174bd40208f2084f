/*
 * Decodes GIF bytes held in memory through giflib. Slurp owns the whole sequence of open, read and
 * close, and lends the decoded file to a callback in between. DecodeWithGiflib uses that moment to
 * copy the first image out, while SlurpWithGiflib passes a callback that does nothing.
 */
#include "tests/support/giflib_reference.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace gif_test {

namespace {

struct MemoryReader {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int wanted) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    // Clamped to what is left, so at the end giflib gets a short count and not bytes past the
    // span.
    const size_t n = std::min(static_cast<size_t>(wanted), reader->bytes.size() - reader->pos);
    std::memcpy(out, reader->bytes.data() + reader->pos, n);
    reader->pos += n;
    return static_cast<int>(n);
}

// Runs DGifSlurp and hands the file to `use` when it succeeded.
template <typename Use>
bool Slurp(std::span<const uint8_t> bytes, Use use) {
    MemoryReader reader{bytes};
    int error = 0;
    // giflib keeps the pointer to the reader, which must therefore live until the file is closed.
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (!gif) return false;
    const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    // The callback has to run before the close, which frees the images and colour maps.
    if (ok) use(*gif);
    DGifCloseFile(gif, &error);
    return ok;
}

}  // namespace

std::optional<ReferenceImage> DecodeWithGiflib(std::span<const uint8_t> bytes) {
    ReferenceImage image;
    const bool ok = Slurp(bytes, [&](const GifFileType& gif) {
        const SavedImage& saved = gif.SavedImages[0];
        // An image's own colour map wins over the global one. With neither, the palette stays zero
        // and paletteCount 0.
        const ColorMapObject* map =
            saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : gif.SColorMap;
        image.width = saved.ImageDesc.Width;
        image.height = saved.ImageDesc.Height;
        image.palette.assign(768, 0);
        if (map) {
            image.paletteCount = map->ColorCount;
            for (int i = 0; i < map->ColorCount; ++i) {
                image.palette[3 * i] = map->Colors[i].Red;
                image.palette[3 * i + 1] = map->Colors[i].Green;
                image.palette[3 * i + 2] = map->Colors[i].Blue;
            }
        }
        image.pixels.assign(saved.RasterBits,
                            saved.RasterBits + static_cast<size_t>(image.width) * image.height);
    });
    if (!ok) return std::nullopt;
    return image;
}

bool SlurpWithGiflib(std::span<const uint8_t> bytes) {
    return Slurp(bytes, [](const GifFileType&) {});
}

}  // namespace gif_test
