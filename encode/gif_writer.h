// Writes pictures as GIF in exactly one form: "GIF87a", a 256-entry global
// colour table, no extensions, one image covering the screen with no local
// table, not interlaced, LZW minimum code size 8, and a clear code whenever
// the code table is one entry short of full, so no decoder ever sees it full.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "encode/indexed_image.h"

std::vector<uint8_t> EncodeGif(const IndexedImage& image, const std::array<Rgb, 256>& palette);
