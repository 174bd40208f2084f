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
// pixels at a time where the build has SSE2, else CopyPixelsKeyedScalar.
void CopyPixelsKeyed(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                     size_t sourcePitch, size_t width, size_t height, uint16_t key);

// The two forms CopyPixelsKeyed chooses between, both exposed for the tests.
void CopyPixelsKeyedScalar(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                           size_t sourcePitch, size_t width, size_t height, uint16_t key);
#ifdef __SSE2__
void CopyPixelsKeyedSse2(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                         size_t sourcePitch, size_t width, size_t height, uint16_t key);
#endif

}  // namespace platform
