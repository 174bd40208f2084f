/*
 * Cuts a 16-bit pixel into its three fields and widens each to 8 bits; the table is that same
 * function run over all 65536 values.
 */
#include "pixels/rgb_table.h"

namespace {

uint32_t Widen(uint32_t field, int width) {
    uint32_t value = field << (8 - width);
    // One round is enough for 5 or 6 bits: field 16 of width 5 gives 0x80 | 0x04 = 0x84.
    for (int filled = width; filled < 8; filled += width) value |= value >> width;
    return value & 0xFF;
}

}  // namespace

uint32_t PixelRgb(uint16_t pixel, bool rgb555) {
    const int greenWidth = rgb555 ? 5 : 6;
    const int redShift = rgb555 ? 10 : 11;
    const uint32_t r = Widen((pixel >> redShift) & 0x1Fu, 5);
    const uint32_t g = Widen((pixel >> 5) & ((1u << greenWidth) - 1), greenWidth);
    const uint32_t b = Widen(pixel & 0x1Fu, 5);
    return r << 16 | g << 8 | b;
}

RgbTable::RgbTable(bool rgb555) {
    for (uint32_t p = 0; p < 65536; ++p) rgb_[p] = PixelRgb(static_cast<uint16_t>(p), rgb555);
}
