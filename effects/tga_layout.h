// The colour-mapped 8-bit TGA the font and the texture come in, laid out so
// a reader can skip the header: the 256-entry colour map (blue, green, red)
// and the pixel indices sit at fixed offsets.
#pragma once

#include <cstddef>

inline constexpr size_t tgaHeaderSize = 18;
inline constexpr size_t tgaMapOffset = tgaHeaderSize;
inline constexpr size_t tgaPixelOffset = tgaMapOffset + 256 * 3;  // 786
