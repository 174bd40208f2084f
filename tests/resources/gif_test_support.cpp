/*
 * Decodes a GIF held in memory with giflib, which pulls its input through a callback that copies
 * from the caller's span. The result holds the first image's palette indexes and the global colour
 * table; ok stays false if opening or decoding fails, or if either is absent.
 */
#include "tests/resources/gif_test_support.h"

#include <gif_lib.h>

#include <cstring>

ReferenceGif DecodeWithGiflib(std::span<const uint8_t> bytes) {
    struct Reader {
        std::span<const uint8_t> bytes;
        size_t position = 0;
    } reader{bytes};
    auto read = [](GifFileType* file, GifByteType* out, int wanted) -> int {
        auto* r = static_cast<Reader*>(file->UserData);
        // Clamped to what is left, so a truncated file gives a short read and never runs past the
        // span.
        const size_t n = std::min<size_t>(size_t(wanted), r->bytes.size() - r->position);
        std::memcpy(out, r->bytes.data() + r->position, n);
        r->position += n;
        return int(n);
    };
    ReferenceGif result;
    int error = 0;
    GifFileType* file = DGifOpen(&reader, read, &error);
    if (!file) return result;
    if (DGifSlurp(file) == GIF_OK && file->ImageCount >= 1 && file->SColorMap) {
        const SavedImage& image = file->SavedImages[0];
        result.ok = true;
        result.width = image.ImageDesc.Width;
        result.height = image.ImageDesc.Height;
        result.pixels.assign(image.RasterBits, image.RasterBits + size_t(result.width) * result.height);
        for (int i = 0; i < file->SColorMap->ColorCount; ++i) {
            const GifColorType& c = file->SColorMap->Colors[i];
            result.palette.insert(result.palette.end(), {c.Red, c.Green, c.Blue});
        }
    }
    // Closing frees giflib's buffers, so the pixels and palette are copied out before it.
    DGifCloseFile(file, &error);
    return result;
}
