/*
 * Reduces each channel mask to a shift, a width and a scale, then packs a colour by dividing each
 * channel by its scale, shifting the result into place and OR-ing the three. The short PackColor
 * and PackPalette read the global pixelFormat when called, so it must be filled before either is
 * used. Pixels packed earlier do not follow a later change of layout.
 */
#include "pixels/pixel_format.h"

PixelFormatInfo pixelFormat{};
uint16_t textKeyColour = 0;

uint16_t LowestSetBit(uint32_t mask) {
    for (uint16_t bit = 0; bit < 32; ++bit) {
        if (mask & (uint32_t{1} << bit)) return bit;
    }
    return 0;
}

uint16_t HighestSetBit(uint32_t mask) {
    for (int bit = 31; bit >= 0; --bit) {
        if (mask & (uint32_t{1} << bit)) return static_cast<uint16_t>(bit);
    }
    return 0;
}

namespace {

struct Field {
    uint16_t shift, highBit, width;
    float scale;
};

Field AnalyseMask(uint32_t mask) {
    Field f{};
    f.shift = LowestSetBit(mask);
    f.highBit = HighestSetBit(mask);
    // Mask 0x07E0 has bits 5 to 10: width 6, scale 256 / 64 = 4. An empty mask gives the same as
    // mask 1: width 1, scale 128.
    f.width = static_cast<uint16_t>(f.highBit - f.shift + 1);
    // 256 / 2^width in floating point; a width above 31 cannot occur.
    f.scale = static_cast<float>(256.0 / static_cast<double>(uint64_t{1} << f.width));
    return f;
}

// 255 in a 5-bit field is 255 / 8 = 31.875, so 31: the result stays below 2^width and cannot spill
// into the next field.
uint32_t PackChannel(uint8_t value, float scale, uint16_t shift) {
    // The quotient is exact (scale is a power of two); truncate toward zero.
    const auto field = static_cast<uint32_t>(static_cast<float>(value) / scale);
    return field << shift;
}

}  // namespace

PixelFormatInfo AnalyseMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask) {
    const Field r = AnalyseMask(redMask), g = AnalyseMask(greenMask), b = AnalyseMask(blueMask);
    return PixelFormatInfo{r.shift, r.highBit, r.width, g.shift, g.highBit, g.width,
                           b.shift, b.highBit, b.width, r.scale, g.scale,   b.scale};
}

uint16_t PackColor(const PixelFormatInfo& f, uint8_t red, uint8_t green, uint8_t blue) {
    const uint32_t pixel = PackChannel(red, f.redScale, f.redShift) |
                           PackChannel(green, f.greenScale, f.greenShift) |
                           PackChannel(blue, f.blueScale, f.blueShift);
    // Bits above 15 are dropped here, so the masks must lie in the low 16 bits.
    return static_cast<uint16_t>(pixel);
}

uint16_t PackColor(uint8_t red, uint8_t green, uint8_t blue) {
    return PackColor(pixelFormat, red, green, blue);
}

std::array<uint16_t, 256> PackPalette(std::span<const uint8_t, 256 * 3> rgb) {
    std::array<uint16_t, 256> colours;
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = PackColor(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return colours;
}
