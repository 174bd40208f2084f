// PNG files of 8-bit RGB pictures without a compression library: the image
// data go in stored (uncompressed) deflate blocks, checked with the CRC-32
// and Adler-32 of io/checksum.h. A 640x480 picture is some 900 KiB.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// rgb: width × height pixels of R, G, B, top row first.
std::vector<uint8_t> EncodePng(int width, int height, std::span<const uint8_t> rgb);

}  // namespace platform
