// The largest image of an icon file (.ico), decoded to ARGB: the SDL host's
// window icon and quarn-tool's icon command, which needs no display library.
//
// Accepts: a DIB of 1, 4 or 8 bits with its colour table, or of 32 bits; the
// 1-bit AND mask makes pixels transparent (for 32 bits the alpha byte does).
// Refuses, with none: PNG images, other depths, compressed DIBs, images above
// 256 pixels, and any size or offset that points past the bytes given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

struct IconImage {
    int width, height;
    std::vector<uint32_t> argb;  // width pixels a row, top row first
};

std::optional<IconImage> DecodeIcon(std::span<const uint8_t> ico);

}  // namespace platform
