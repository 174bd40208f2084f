// Writes colour-mapped 8-bit TGA files (image type 1, uncompressed) laid out
// for readers that skip the header: the 18-byte header, the 256-entry 24-bit
// colour map (blue, green, red) at offset 18, the pixel indices at offset 786
// with the first stored row the top row (the header says so with its origin
// bit), and the 26-byte file footer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "art/indexed_image.h"

inline constexpr size_t tgaHeaderSize = 18;
inline constexpr size_t tgaMapOffset = 18;
inline constexpr size_t tgaPixelOffset = 786;
inline constexpr size_t tgaFooterSize = 26;

std::vector<uint8_t> EncodeTga(const IndexedImage& image, const std::array<Rgb, 256>& palette);
