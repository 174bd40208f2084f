// giflib as the reference decoder, and a walk over a GIF's LZW code stream
// that reports how full the decoder's code table gets.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

struct ReferenceGif {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> palette;  // R, G, B of the global table
    std::vector<uint8_t> pixels;
};

inline ReferenceGif DecodeWithGiflib(std::span<const uint8_t> bytes) {
    struct Reader {
        std::span<const uint8_t> bytes;
        size_t position = 0;
    } reader{bytes};
    auto read = [](GifFileType* file, GifByteType* out, int wanted) -> int {
        auto* r = static_cast<Reader*>(file->UserData);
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
    DGifCloseFile(file, &error);
    return result;
}

struct CodeStreamWalk {
    bool ended = false;      // an end code was found
    int clears = 0;          // clear codes, the leading one included
    int largestTable = 0;    // most entries the decoder's table ever held
};

// Follows the code widths exactly as a decoder does (an entry per code after
// the first since the last clear, one more bit once the table reaches the
// next power of two). `data` starts at the LZW minimum code size byte.
inline CodeStreamWalk WalkCodeStream(std::span<const uint8_t> data) {
    CodeStreamWalk walk;
    const int minimum = data[0];
    std::vector<uint8_t> stream;
    for (size_t i = 1; i < data.size() && data[i] != 0; i += data[i] + 1u)
        stream.insert(stream.end(), data.begin() + i + 1, data.begin() + std::min(data.size(), i + 1 + data[i]));
    const int clearCode = 1 << minimum, endCode = clearCode + 1;
    int bits = minimum + 1, next = clearCode + 2;
    bool first = true;
    size_t bitPosition = 0;
    while (bitPosition + bits <= stream.size() * 8) {
        int code = 0;
        for (int b = 0; b < bits; ++b, ++bitPosition)
            code |= ((stream[bitPosition / 8] >> (bitPosition % 8)) & 1) << b;
        if (code == clearCode) {
            ++walk.clears;
            bits = minimum + 1, next = clearCode + 2, first = true;
            continue;
        }
        if (code == endCode) {
            walk.ended = true;
            break;
        }
        if (!first && next < 4096) ++next;
        first = false;
        walk.largestTable = std::max(walk.largestTable, next);
        if (next == (1 << bits) && bits < 12) ++bits;
    }
    return walk;
}
