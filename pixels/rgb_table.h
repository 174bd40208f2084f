// The 16-bit pixels' colours in 8 bits a field: the one widening of the
// project, for every writer that turns the screen into RGB or YCbCr, the
// preview and the hosts that hand a frame on as 8-bit colour.
#pragma once

#include <array>
#include <cstdint>

// 0x00RRGGBB for every pixel value, each field widened to 8 bits by repeating
// its bits (so 0 stays 0 and a full field becomes 255).
class RgbTable {
  public:
    explicit RgbTable(bool rgb555);
    uint32_t operator[](uint16_t pixel) const { return rgb_[pixel]; }

  private:
    std::array<uint32_t, 65536> rgb_;
};

// One pixel's 0x00RRGGBB, as RgbTable holds it.
uint32_t PixelRgb(uint16_t pixel, bool rgb555);
