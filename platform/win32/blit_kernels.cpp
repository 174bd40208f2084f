/*
 * Copies blocks of 16-bit pixels row by row: plainly, keyed, or as two layers merged in one pass.
 * The keyed copy runs through the layered one, so both share a single vector loop, and without
 * SSE2 both end in the scalar row loop. Nothing here checks bounds or keeps state: the caller
 * passes blocks that lie inside their buffers.
 */
#include "platform/win32/blit_kernels.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {

namespace {

void CopyRowKeyed(uint16_t* out, const uint16_t* in, size_t width, uint16_t key) {
    for (size_t column = 0; column < width; ++column) {
        // Key pixels are skipped, not stored: with key 0, a source of 5, 0, 7 over 1, 2, 3 leaves
        // 5, 2, 7.
        if (in[column] != key) out[column] = in[column];
    }
}

void CopyRowLayered(uint16_t* out, const uint16_t* under, const uint16_t* over, size_t width,
                    uint16_t key) {
    // Every pixel is stored, so `out` may be the same row as `under`, as CopyPixelsKeyed has it.
    for (size_t column = 0; column < width; ++column)
        out[column] = over[column] != key ? over[column] : under[column];
}

}  // namespace

void CopyPixels(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                size_t sourcePitch, size_t width, size_t height) {
    // Row by row, since a pitch may exceed the width; memcpy needs blocks that don't overlap, so
    // Surface::CopyBlock stages a move within one surface first.
    for (size_t row = 0; row < height; ++row)
        std::memcpy(destination + row * destinationPitch, source + row * sourcePitch,
                    width * sizeof(uint16_t));
}

void scalar::CopyPixelsKeyed(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                             size_t sourcePitch, size_t width, size_t height, uint16_t key) {
    for (size_t row = 0; row < height; ++row)
        CopyRowKeyed(destination + row * destinationPitch, source + row * sourcePitch, width, key);
}

void scalar::CopyPixelsLayered(uint16_t* destination, size_t destinationPitch,
                               const KeyedLayers& layers, size_t width, size_t height) {
    for (size_t row = 0; row < height; ++row)
        CopyRowLayered(destination + row * destinationPitch, layers.under + row * layers.underPitch,
                       layers.over + row * layers.overPitch, width, layers.key);
}

#ifdef __SSE2__
namespace {

// Eight pixels: `over`'s where it is not the key, `under`'s where it is.
__m128i Layered(__m128i under, __m128i over, __m128i keys) {
    // A lane equal to the key becomes 0xFFFF, any other 0; andnot inverts its first argument, so
    // the mask must come first there.
    const __m128i keep = _mm_cmpeq_epi16(over, keys);
    return _mm_or_si128(_mm_and_si128(keep, under), _mm_andnot_si128(keep, over));
}

__m128i Load(const uint16_t* pixels) {
    // Unaligned, because a block may start at any pixel of a row.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
}

}  // namespace

// Each group of eight without a branch per pixel; the last width % 8 pixels
// of a row go one at a time.
void CopyPixelsLayered(uint16_t* destination, size_t destinationPitch, const KeyedLayers& layers,
                       size_t width, size_t height) {
    const __m128i keys = _mm_set1_epi16(static_cast<short>(layers.key));
    // A width of 20 gives two groups and a tail of 4; below 8 the tail is the whole row.
    const size_t groups = width / 8;
    for (size_t row = 0; row < height; ++row) {
        uint16_t* out = destination + row * destinationPitch;
        const uint16_t* under = layers.under + row * layers.underPitch;
        const uint16_t* over = layers.over + row * layers.overPitch;
        for (size_t group = 0; group < groups; ++group, under += 8, over += 8, out += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             Layered(Load(under), Load(over), keys));
        // The pointers already stand past the groups; a full store here could overwrite pixels
        // right of the block.
        CopyRowLayered(out, under, over, width % 8, layers.key);
    }
}
#else
void CopyPixelsLayered(uint16_t* destination, size_t destinationPitch, const KeyedLayers& layers,
                       size_t width, size_t height) {
    scalar::CopyPixelsLayered(destination, destinationPitch, layers, width, height);
}
#endif

// The destination is its own lower layer: each pixel is read before it is
// written.
void CopyPixelsKeyed(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                     size_t sourcePitch, size_t width, size_t height, uint16_t key) {
    CopyPixelsLayered(destination, destinationPitch,
                      KeyedLayers{destination, destinationPitch, source, sourcePitch, key}, width,
                      height);
}

}  // namespace platform
