// The texture warp: a 256 x 256 texture rotated, zoomed and rippled into a
// 244 x 241 buffer of display pixels. Fixed point throughout; positions are
// 16-bit and wrap, only their high bytes address the texture.
#pragma once

#include <cstdint>
#include <span>

#include "effects/tga_layout.h"

inline constexpr int warpWidth = 244;
inline constexpr int warpHeight = 241;
inline constexpr int textureSize = 256;

// Texture bytes: a colour-mapped 8-bit TGA read at the fixed offsets
// (tga_layout.h), header and trailer ignored: 256 rows of 256 indices, stored
// row 0 first. Shorter input is treated as no texture at all.
inline constexpr size_t textureMinimumSize = tgaPixelOffset + textureSize * textureSize;

// Animation parameters. The frame composition advances all but originX and
// phase; RenderWarp advances phase.
struct WarpState {
    uint16_t originX;  // texture-space origin, never changes
    uint16_t originY;  // +128 per warp update
    uint16_t angle;    // low byte is the table index
    int16_t spin;      // added to angle per update, -3..3
    int16_t zoom;      // 200..2000
    int16_t zoomStep;  // -1 or +1
    uint8_t phase;     // ripple phase
};

inline constexpr WarpState warpStartState{0x8000, 0, 0, 1, 1200, -1, 0};

extern WarpState warpState;  // starts as warpStartState

// Built once by BuildWarpTables, read-only afterwards.
extern int16_t sineTable[256];          // trunc(128 sin(i k))
extern int16_t cosineTable[256];        // trunc(256 cos(i k))
extern int16_t sineTableTurned[256];    // trunc(256 sin(i k + t))
extern int16_t cosineTableTurned[256];  // trunc(256 cos(i k + t))

// The texture in display pixels, texel (v, u) at v * 256 + u, each index
// already looked up in the texture's palette. Filled by LoadTexture; zero
// (black) when there is no texture.
extern uint16_t textureTexels[textureSize * textureSize];

// The rendered frame: pixel (r, c) at r * 244 + c, rows back to back.
extern uint16_t warpBuffer[warpWidth * warpHeight];

void BuildWarpTables();

// Per-call steps of RenderWarp: the column step (cx, cy) and the row step
// (rx, ry), each a table entry times zoom divided by 256 rounding toward
// minus infinity (-255 x 1200 gives -1196).
struct WarpSteps {
    int32_t cx, cy, rx, ry;
};
WarpSteps ComputeWarpSteps(int16_t zoom, uint8_t angleIndex);

// Needs the display format (PackColor). Returns false, and leaves the
// texture as it was, when the bytes are too short for the fixed offsets.
bool LoadTexture(std::span<const uint8_t> bytes);

// Renders one frame into warpBuffer from warpState.phase, which it leaves
// advanced by 241 (mod 256).
void RenderWarp(uint16_t originX, uint16_t originY, int16_t zoom, uint8_t angleIndex);

// RenderWarp's first pass over a row: the texel address v * 256 + u of every
// column, the row offset taken as 255 everywhere. (x, y) is the row's start
// position, phase the ripple phase at the row's start; column c samples
// position (x, y) + (c + 1) (columnX, columnY) at phase + c + 1. Fills
// warpRowSpan addresses, the last few past the row unused. Eight columns at a
// time where the build has SSE2; scalar::WarpRowAddresses is the one-column
// form, kept for the targets without it and for the tests.
inline constexpr int warpRowSpan = 248;  // warpWidth rounded up to 8
struct WarpRowStart {
    uint16_t x, y, columnX, columnY;
    uint8_t phase;
};
void WarpRowAddresses(const WarpRowStart& row, uint16_t* addresses);
namespace scalar {
void WarpRowAddresses(const WarpRowStart& row, uint16_t* addresses);
}  // namespace scalar
