// Writes Windows icon files holding 16-colour (4-bit) images, the form every
// resource compiler and every Windows version reads.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "encode/indexed_image.h"

struct IconImage {
    IndexedImage picture;  // square, indices 0..15; index 0 is transparent
    std::array<Rgb, 16> colours;
};

std::vector<uint8_t> EncodeIco(const std::vector<IconImage>& images);
