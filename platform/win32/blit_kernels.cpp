#include "platform/win32/blit_kernels.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {

namespace {

void CopyRowKeyed(uint16_t* out, const uint16_t* in, size_t width, uint16_t key) {
    for (size_t column = 0; column < width; ++column) {
        if (in[column] != key) out[column] = in[column];
    }
}

}  // namespace

void CopyPixels(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                size_t sourcePitch, size_t width, size_t height) {
    for (size_t row = 0; row < height; ++row)
        std::memcpy(destination + row * destinationPitch, source + row * sourcePitch,
                    width * sizeof(uint16_t));
}

void scalar::CopyPixelsKeyed(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                             size_t sourcePitch, size_t width, size_t height, uint16_t key) {
    for (size_t row = 0; row < height; ++row)
        CopyRowKeyed(destination + row * destinationPitch, source + row * sourcePitch, width, key);
}

#ifdef __SSE2__
// Each group of eight: where a source pixel equals the key the destination's
// pixel is kept, elsewhere the source's is taken; no branch per pixel. The
// last width % 8 pixels of a row go one at a time.
void CopyPixelsKeyed(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                     size_t sourcePitch, size_t width, size_t height, uint16_t key) {
    const __m128i keys = _mm_set1_epi16(static_cast<short>(key));
    const size_t groups = width / 8;
    for (size_t row = 0; row < height; ++row) {
        uint16_t* out = destination + row * destinationPitch;
        const uint16_t* in = source + row * sourcePitch;
        for (size_t group = 0; group < groups; ++group, in += 8, out += 8) {
            const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const __m128i to = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
            const __m128i keep = _mm_cmpeq_epi16(from, keys);
            const __m128i blend =
                _mm_or_si128(_mm_and_si128(keep, to), _mm_andnot_si128(keep, from));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), blend);
        }
        CopyRowKeyed(out, in, width % 8, key);
    }
}
#else
void CopyPixelsKeyed(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                     size_t sourcePitch, size_t width, size_t height, uint16_t key) {
    scalar::CopyPixelsKeyed(destination, destinationPitch, source, sourcePitch, width, height, key);
}
#endif

}  // namespace platform
