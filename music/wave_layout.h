// The wave bank's layout. The bank is a plain byte array: 63 sets of the
// same layout, set 31 unfiltered, sets 0..30 low-pass (0 strongest) and
// 32..62 high-pass (62 strongest) copies of it. A channel's filter position
// f (1..63) selects set f - 1.
#pragma once

#include <cstdint>

inline constexpr int32_t waveSetCount = 63;
inline constexpr int32_t waveSetSize = 6520;  // bytes per set
inline constexpr int32_t waveBankSize = waveSetCount * waveSetSize;
inline constexpr int32_t unfilteredSet = 31;
inline constexpr int32_t filterSettings = 31;  // low-pass and high-pass sets each

// Byte offsets inside a set. Triangles and sawtooths of 4 << w samples
// (w = 0..5) stand back to back in their group; 32 squares of 128 samples
// follow, then the noise.
inline constexpr int32_t triangleGroup = 0;
inline constexpr int32_t sawtoothGroup = 252;
inline constexpr int32_t squareGroup = 504;
inline constexpr int32_t noiseOffset = 4600;
inline constexpr int32_t squareLength = 128;
inline constexpr int32_t squareCount = 32;
inline constexpr int32_t noiseLength = 1920;
inline constexpr int32_t waveLengthCount = 6;
