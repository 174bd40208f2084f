#include "audio/sample_conversion.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void Store16(int16_t sample, uint8_t* out) {
    out[0] = uint8_t(sample);
    out[1] = uint8_t(uint16_t(sample) >> 8);
}

// -512..511 is where entry x 64 fits.
bool ClippedBy16(int32_t entry) { return entry < -512 || entry > 511; }

#if defined(__SSE2__)
// SSE2 lacks 32-bit min and max, so eight entries are first saturated to 16
// bits: every entry outside -512..512 stays outside, the clamp then works in
// 16-bit lanes, and a saturating doubling of x32 turns 512 x 64 into 32767.
// The saturation keeps every clipped entry outside -512..511 too, so the
// clipped ones are counted in the same lanes. Converts whole groups of eight
// and returns how many; the caller converts the rest one by one.
size_t Convert16Wide(const int32_t* mix, size_t count, uint8_t* out, size_t& clipped) {
    const __m128i low = _mm_set1_epi16(-512), high = _mm_set1_epi16(512);
    const __m128i highestExact = _mm_set1_epi16(511);
    // Each lane's compare is 0 or -1; multiplying pairs by -1 and adding
    // counts them in 32-bit lanes, far from overflow for any span.
    const __m128i minusOne = _mm_set1_epi16(-1);
    __m128i lanes = _mm_setzero_si128();
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + k + 4));
        const __m128i packed = _mm_packs_epi32(a, b);
        const __m128i clips =
            _mm_or_si128(_mm_cmplt_epi16(packed, low), _mm_cmpgt_epi16(packed, highestExact));
        lanes = _mm_add_epi32(lanes, _mm_madd_epi16(clips, minusOne));
        const __m128i clamped = _mm_min_epi16(_mm_max_epi16(packed, low), high);
        const __m128i times32 = _mm_slli_epi16(clamped, 5);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_adds_epi16(times32, times32));
    }
    alignas(16) uint32_t counts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(counts), lanes);
    clipped += size_t{counts[0]} + counts[1] + counts[2] + counts[3];
    return k;
}
#else
size_t Convert16Wide(const int32_t*, size_t, uint8_t*, size_t&) { return 0; }
#endif

}  // namespace

// Clamping the entry first keeps the product inside 32 bits for any entry;
// the result is that of the clamped product.
int16_t MixTo16(int32_t entry) {
    return int16_t(std::min(std::clamp(entry, -512, 512) * 64, 32767));
}

Converted16 ConvertTo16(std::span<const int32_t> mix, std::span<uint8_t> out) {
    Converted16 done{std::min(mix.size(), out.size() / 2), 0};
    for (size_t k = Convert16Wide(mix.data(), done.samples, out.data(), done.clipped);
         k < done.samples; ++k) {
        Store16(MixTo16(mix[k]), out.data() + 2 * k);
        done.clipped += ClippedBy16(mix[k]) ? 1 : 0;
    }
    return done;
}

uint8_t MixTo8(int32_t entry) { return uint8_t(std::clamp(entry >> 2, -128, 127) + 128); }

size_t ConvertMixBuffer(std::span<const int32_t> mix, int32_t bitsPerSample,
                        std::span<uint8_t> out) {
    if (bitsPerSample == 16) return ConvertTo16(mix, out).samples;
    if (bitsPerSample == 8) {
        const size_t count = std::min(mix.size(), out.size());
        for (size_t k = 0; k < count; ++k) out[k] = MixTo8(mix[k]);
        return count;
    }
    return 0;
}
