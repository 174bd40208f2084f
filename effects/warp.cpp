#include "effects/warp.h"

#include <cmath>
#include <cstring>

#include "pixels/pixel_format.h"

WarpState warpState = warpStartState;

int16_t sineTable[256];
int16_t cosineTable[256];
int16_t sineTableTurned[256];
int16_t cosineTableTurned[256];

uint16_t textureColours[256];
uint8_t textureIndices[textureSize * textureSize];

uint16_t warpBuffer[warpWidth * warpHeight];

namespace {

// The constants are single-precision values widened to double; the table
// entries depend on that (sineTable[64] is 127, cosineTable[128] is -255).
constexpr double angleStep = static_cast<double>(0.024543693f);  // nearest float to 2 pi / 256
constexpr double quarterTurn = static_cast<double>(1.571f);      // a little more than pi / 2

int16_t Truncate(double value) { return static_cast<int16_t>(value); }

// An arithmetic shift, so negative products round toward minus infinity.
int32_t Step(int16_t entry, int16_t zoom) { return (int32_t{entry} * zoom) >> 8; }

}  // namespace

void BuildWarpTables() {
    for (int i = 0; i < 256; ++i) {
        const double a = i * angleStep;
        const double b = a + quarterTurn;
        sineTable[i] = Truncate(128.0 * std::sin(a));
        cosineTable[i] = Truncate(256.0 * std::cos(a));
        sineTableTurned[i] = Truncate(256.0 * std::sin(b));
        cosineTableTurned[i] = Truncate(256.0 * std::cos(b));
    }
}

bool LoadTexture(std::span<const uint8_t> bytes) {
    if (bytes.size() < textureMinimumSize) return false;
    const uint8_t* map = bytes.data() + tgaMapOffset;
    std::memcpy(textureIndices, bytes.data() + tgaPixelOffset, sizeof textureIndices);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = map + 3 * i;  // blue, green, red
        textureColours[i] = PackColor(entry[2], entry[1], entry[0]);
    }
    return true;
}

WarpSteps ComputeWarpSteps(int16_t zoom, uint8_t angleIndex) {
    return WarpSteps{Step(cosineTable[angleIndex], zoom), Step(sineTable[angleIndex], zoom),
                     Step(cosineTableTurned[angleIndex], zoom),
                     Step(sineTableTurned[angleIndex], zoom)};
}

void RenderWarp(uint16_t originX, uint16_t originY, int16_t zoom, uint8_t angleIndex) {
    const WarpSteps s = ComputeWarpSteps(zoom, angleIndex);
    // All positions wrap at 16 bits; unsigned arithmetic does that for us.
    const auto columnX = static_cast<uint16_t>(s.cx), columnY = static_cast<uint16_t>(s.cy);
    const auto rowX = static_cast<uint16_t>(s.rx), rowY = static_cast<uint16_t>(s.ry);
    auto startX = static_cast<uint16_t>(originX - 128u * rowX - 128u * columnX);
    auto startY = static_cast<uint16_t>(originY - 128u * rowY - 128u * columnY);
    uint8_t phase = warpState.phase;

    uint16_t* out = warpBuffer;
    for (int r = 0; r < warpHeight; ++r) {
        uint16_t x = startX, y = startY;
        for (int c = 0; c < warpWidth; ++c) {
            // Step first: column 0 already samples one step right of the row start.
            x = static_cast<uint16_t>(x + columnX);
            y = static_cast<uint16_t>(y + columnY);
            ++phase;
            const unsigned u = x >> 8;
            // Deliberate quirk: the row offset is 256 only where the phase
            // wraps within the first 129 columns, 255 elsewhere.
            const int w = (c <= 128 && static_cast<uint8_t>(c + phase) == 0) ? 256 : 255;
            const auto v = static_cast<uint8_t>(w + sineTable[phase] + (y >> 8));
            *out++ = textureColours[textureIndices[v * textureSize + u]];
        }
        startX = static_cast<uint16_t>(startX + rowX);
        startY = static_cast<uint16_t>(startY + rowY);
        phase = static_cast<uint8_t>(phase + 13);
    }
    warpState.phase = phase;
}
