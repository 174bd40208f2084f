// The 16-bit display pixel layout and the conversion of 8-bit-per-channel
// colours into it. PackColor is the only way a colour reaches a surface or a
// pixel buffer.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct PixelFormatInfo {
    uint16_t redShift;
    uint16_t redHighBit;
    uint16_t redWidth;
    uint16_t greenShift;
    uint16_t greenHighBit;
    uint16_t greenWidth;
    uint16_t blueShift;
    uint16_t blueHighBit;
    uint16_t blueWidth;
    float redScale;  // 8-bit channel steps per step of the display field
    float greenScale;
    float blueScale;
};

// Filled once at start-up from the primary surface; zero before.
extern PixelFormatInfo pixelFormat;

// Key colours as display pixels (made at start-up, see the app).
extern uint16_t textKeyColour;

// Bit position of the lowest / highest set bit; 0 for an empty mask.
uint16_t LowestSetBit(uint32_t mask);
uint16_t HighestSetBit(uint32_t mask);

// The mask analysis of AnalysePixelFormat, as a pure function of the masks.
// Masks are not checked for overlap or contiguity: a hole counts in the width.
PixelFormatInfo AnalyseMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask);

// Colour to display pixel in the given layout; truncates, never rounds.
uint16_t PackColor(const PixelFormatInfo& format, uint8_t red, uint8_t green, uint8_t blue);
// The same in the global pixelFormat.
uint16_t PackColor(uint8_t red, uint8_t green, uint8_t blue);

// The display pixel of every entry of a 256-entry palette of R, G, B bytes, in
// the global pixelFormat: a picture then converts with one lookup per pixel.
std::array<uint16_t, 256> PackPalette(std::span<const uint8_t, 256 * 3> rgb);

// The 8-bit triples of the three key colours.
struct KeyTriple {
    uint8_t red, green, blue;
};
inline constexpr KeyTriple spriteKeyTriple{0, 42, 137};
inline constexpr KeyTriple overlayKeyTriple{0, 41, 140};
inline constexpr KeyTriple textKeyTriple{255, 0, 0};
