// Pixel kernels of the software blitter: they know nothing of surfaces.
// Pointers address the first pixel of the block; pitches are in pixels;
// source and destination blocks do not overlap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

void CopyPixels(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                size_t sourcePitch, size_t width, size_t height);

// Leaves the destination pixel wherever the source pixel equals key. Eight
// pixels at a time where the build has SSE2; scalar::CopyPixelsKeyed is the
// one-pixel form, kept for the targets without it and for the tests.
void CopyPixelsKeyed(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                     size_t sourcePitch, size_t width, size_t height, uint16_t key);

// Two blits of a block in one pass: `under` copied, then `over` keyed onto
// it (each destination pixel is over's unless that is the key, else
// under's). Eight pixels at a time where the build has SSE2.
struct KeyedLayers {
    const uint16_t* under;
    size_t underPitch;
    const uint16_t* over;
    size_t overPitch;
    uint16_t key;
};
void CopyPixelsLayered(uint16_t* destination, size_t destinationPitch, const KeyedLayers& layers,
                       size_t width, size_t height);

namespace scalar {
void CopyPixelsKeyed(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                     size_t sourcePitch, size_t width, size_t height, uint16_t key);
void CopyPixelsLayered(uint16_t* destination, size_t destinationPitch, const KeyedLayers& layers,
                       size_t width, size_t height);
}  // namespace scalar

}  // namespace platform
