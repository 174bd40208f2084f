// The reference decoder the tests and benchmarks compare against: giflib's
// DGifSlurp over bytes in memory, reduced to the first image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gif_test {

struct ReferenceImage {
    int width = 0, height = 0, paletteCount = 0;
    std::vector<uint8_t> palette;  // 768 bytes, entries beyond paletteCount 0
    std::vector<uint8_t> pixels;   // display order
};

// Empty when giflib rejects the file or it has no image.
std::optional<ReferenceImage> DecodeWithGiflib(std::span<const uint8_t> bytes);

// Just DGifOpen + DGifSlurp + close, for timing; false when giflib fails.
bool SlurpWithGiflib(std::span<const uint8_t> bytes);

}  // namespace gif_test
