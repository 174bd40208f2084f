// The plain C entry point of quarn-png.so, the one place that links libpng
// and zlib. Nothing of either side's C++ runtime crosses: the rows come in
// as pointers, the file's bytes go out through a callback.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum PngStatus : int { pngEncoded = 0, pngOutOfMemory = 1, pngEncoderFailed = 2 };

// Hands the encoded file to `append` in order, in pieces.
using PngAppend = void (*)(void* sink, const uint8_t* bytes, size_t size);

// `height` rows of `width` pixels, `channels` bytes each (3: RGB, 4: RGBA),
// 8 bits a channel, deflated at zlib's `level`.
int QuarnPngEncode(int width, int height, int channels, const uint8_t* const* rows, int level,
                   PngAppend append, void* sink);
}
