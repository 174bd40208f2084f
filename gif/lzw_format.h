// What both LZW decoders share: their limits (lzw_decoder.h lists what they
// accept and refuse) and the order of an interlaced image's rows.
#pragma once

#include <cstdint>

// Largest width * height decoded. Width and height are 16-bit, so a header
// of a few bytes could ask for 4G pixels; a short stream legitimately decodes
// to a large all-zero image, so the data size cannot bound it. 2^24 pixels
// (16 MiB, e.g. 4096 x 4096) is far above every picture the program shows.
inline constexpr int64_t maxImagePixels = int64_t{1} << 24;

inline constexpr int32_t lzwTableSize = 4096;
inline constexpr int32_t maxCodeSize = 12;

// An interlaced image stores rows first, first + step, ... of each pass in turn.
struct InterlacePass {
    int32_t first, step;
};
inline constexpr InterlacePass interlacePasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
