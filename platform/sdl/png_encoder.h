// PNG files of 8-bit RGB pictures without a compression library: the image
// data go in stored (uncompressed) deflate blocks, checked with CRC-32 and
// Adler-32 of our own. A 640x480 picture is some 900 KiB.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// rgb: width × height pixels of R, G, B, top row first.
std::vector<uint8_t> EncodePng(int width, int height, std::span<const uint8_t> rgb);

// The checksums as PNG and zlib define them.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);
uint32_t Adler32(std::span<const uint8_t> bytes);

}  // namespace platform
