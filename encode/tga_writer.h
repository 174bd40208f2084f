// Writes colour-mapped 8-bit TGA files (image type 1, uncompressed) in the
// layout the effects read (effects/tga_layout.h): the header, the 256-entry
// 24-bit colour map (blue, green, red), the pixel indices with the first
// stored row the top row (the header says so with its origin bit), and the
// file footer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "encode/indexed_image.h"
#include "effects/tga_layout.h"

inline constexpr size_t tgaFooterSize = 26;

std::vector<uint8_t> EncodeTga(const IndexedImage& image, const std::array<Rgb, 256>& palette);
