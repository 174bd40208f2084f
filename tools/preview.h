// A still of the intro for reviewing the pictures: the background, the warp
// window filled by the effect's first frame after start-up, the sprite
// flashed, and a whole page of text in the text area, composed the way a
// frame is (effect, then the background region keyed on the overlay key;
// sprite keyed; text keyed on the text key).
#pragma once

#include <cstdint>
#include <vector>

#include "effects/screen_layout.h"
#include "pixels/pixel_format.h"

struct PreviewSources {
    std::vector<uint8_t> background, sprite, font, texture;  // file bytes
};

// Display pixels in `layout`, screenWidth x screenHeight. Sets the process-wide pixel format,
// text key, warp state, texture and font as start-up does. page: 1..4.
// Throws QuarnError when a picture cannot be read.
std::vector<uint16_t> ComposeStill(const PreviewSources& sources, const PixelFormatInfo& layout,
                                   int page);

// R, G, B bytes of each pixel, widened as pixels/rgb_table.h does; `layout`
// is 5-6-5 or 5-5-5.
std::vector<uint8_t> ExpandToRgb(const std::vector<uint16_t>& pixels,
                                 const PixelFormatInfo& layout);
