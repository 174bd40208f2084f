#pragma once
// Turning mix entries (32-bit sums of the four channels) into device samples.
// The wave-out driver converts every block with these, and so does any tool
// that writes the rendered music to a file, so both produce the same bytes.

#include <cstddef>
#include <cstdint>
#include <span>

// Mix entry x 64, clamped to -32768..32767.
int16_t MixTo16(int32_t entry);

// ConvertMixBuffer at 16 bits, also counting the entries MixTo16 has to
// clamp (entry x 64 outside 16 bits) in the same pass.
struct Converted16 {
    size_t samples;
    size_t clipped;
};
Converted16 ConvertTo16(std::span<const int32_t> mix, std::span<uint8_t> out);

// Mix entry >> 2 (arithmetic), clamped to -128..127, offset to unsigned
// (128 is silence).
uint8_t MixTo8(int32_t entry);

// Writes one device sample per mix entry into `out`: signed 16-bit
// little-endian for 16 bits, unsigned bytes for 8 bits; any other width
// writes nothing. Stops at the end of either span; returns the samples written.
size_t ConvertMixBuffer(std::span<const int32_t> mix, int32_t bitsPerSample,
                        std::span<uint8_t> out);
