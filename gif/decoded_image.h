// A decoded picture: what DecodeGif gives and what picture surfaces and
// stills are made from. Owned by the caller.
#pragma once

#include <cstdint>
#include <vector>

struct DecodedImage {
    int depth, width, height, paletteCount;
    uint8_t palette[256 * 3];     // R, G, B; entries beyond paletteCount are 0
    std::vector<uint8_t> pixels;  // width * height, top row first
};
