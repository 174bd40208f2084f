#include "audio/mix_kernels.h"

#include <cassert>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scalar {

void IndexChangeSamples(double perIndex, double start, std::span<int32_t> samples) {
    for (size_t m = 0; m < samples.size(); ++m)
        samples[m] = int32_t(double(m + 1) * perIndex + start);
}

void RunningSum(std::span<int32_t> values) {
    uint32_t sum = 0;
    for (int32_t& v : values) {
        sum += uint32_t(v);
        v = int32_t(sum);
    }
}

void AddInterpolated(std::span<int32_t> levelChange, std::span<int32_t> slopeChange, uint32_t pos,
                     uint32_t step, int32_t* out) {
    assert(levelChange.size() == slopeChange.size());
    uint32_t level = 0, slope = 0;
    for (size_t j = 0; j < levelChange.size(); ++j) {
        level += uint32_t(levelChange[j]);
        slope += uint32_t(slopeChange[j]);
        levelChange[j] = slopeChange[j] = 0;
        const uint32_t frac = pos & 0xFFFF;
        out[j] += int32_t((level << 16) + slope * frac) >> 16;
        pos += step;
    }
}

void AddInterpolatedSlopes(SlopeChanges voice, int32_t* out) {
    int16_t slope = 0;
    uint32_t pos = voice.pos;
    for (size_t j = 0; j < voice.change.size(); ++j) {
        slope = int16_t(slope + voice.change[j]);
        voice.change[j] = 0;
        out[j] += (int32_t(slope) * int32_t(pos & 0xFFFF)) >> 16;
        pos += voice.step;
    }
}

void AddInterpolatedSlopePair(SlopeChanges a, SlopeChanges b, int32_t* out) {
    assert(a.change.size() == b.change.size());
    scalar::AddInterpolatedSlopes(a, out);
    scalar::AddInterpolatedSlopes(b, out);
}

void RunningSumWithSlopePair(SlopeChanges a, SlopeChanges b, int32_t* out) {
    scalar::RunningSum(std::span(out, a.change.size()));
    scalar::AddInterpolatedSlopePair(a, b, out);
}

}  // namespace scalar

#if defined(__SSE2__)

namespace {

// Running sums of four lanes, each continued from the last lane of `carry`.
__m128i RunningSum4(__m128i x, __m128i carry) {
    x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
    return _mm_add_epi32(x, _mm_shuffle_epi32(carry, _MM_SHUFFLE(3, 3, 3, 3)));
}

// Low 32 bits of four products; SSE2 multiplies only two lanes at a time.
__m128i MultiplyLow(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Running sums of eight 16-bit lanes, each continued from the last lane of
// `carry`, modulo 2^16.
__m128i RunningSum8(__m128i x, __m128i carry) {
    x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
    x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi16(x, _mm_slli_si128(x, 8));
    const __m128i last = _mm_shufflehi_epi16(carry, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_add_epi16(x, _mm_shuffle_epi32(last, _MM_SHUFFLE(3, 3, 3, 3)));
}

// The high halves of the 32-bit products slope * frac of eight lanes, frac
// unsigned: the signed multiply takes a frac of 32768 or more as frac - 65536,
// which the slope added there makes good.
__m128i MultiplyHigh(__m128i slope, __m128i frac) {
    const __m128i fracTopBit = _mm_srai_epi16(frac, 15);
    return _mm_add_epi16(_mm_mulhi_epi16(slope, frac), _mm_and_si128(fracTopBit, slope));
}

// The four low or high 16-bit lanes of `x`, sign-extended to 32 bits.
__m128i WidenLow(__m128i x) { return _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16); }
__m128i WidenHigh(__m128i x) { return _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16); }

template <class T>
__m128i Load(const T* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
template <class T>
void Store(T* p, __m128i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}
int32_t LastLane(__m128i x) {
    return _mm_cvtsi128_si32(_mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3)));
}

}  // namespace

void IndexChangeSamples(double perIndex, double start, std::span<int32_t> samples) {
    const size_t whole = samples.size() & ~size_t{3};
    const __m128d scale = _mm_set1_pd(perIndex), offset = _mm_set1_pd(start);
    const __m128d advance = _mm_set1_pd(4.0);
    __m128d k01 = _mm_setr_pd(1.0, 2.0), k23 = _mm_setr_pd(3.0, 4.0);
    // Unrolled twice: the loop's own count and branch add a quarter to each
    // vector's work.
#pragma GCC unroll 2
    for (size_t m = 0; m < whole; m += 4) {
        const __m128i j01 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(k01, scale), offset));
        const __m128i j23 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(k23, scale), offset));
        Store(&samples[m], _mm_unpacklo_epi64(j01, j23));
        k01 = _mm_add_pd(k01, advance);
        k23 = _mm_add_pd(k23, advance);
    }
    for (size_t m = whole; m < samples.size(); ++m)
        samples[m] = int32_t(double(m + 1) * perIndex + start);
}

void RunningSum(std::span<int32_t> values) {
    const size_t pairs = values.size() & ~size_t{7}, whole = values.size() & ~size_t{3};
    __m128i sum = _mm_setzero_si128();
    // Two vectors at a time: the second's sums continue from the first's.
    for (size_t j = 0; j < pairs; j += 8) {
        const __m128i low = RunningSum4(Load(&values[j]), sum);
        sum = RunningSum4(Load(&values[j + 4]), low);
        Store(&values[j], low);
        Store(&values[j + 4], sum);
    }
    if (whole > pairs) {
        sum = RunningSum4(Load(&values[pairs]), sum);
        Store(&values[pairs], sum);
    }
    if (whole == values.size()) return;
    // The tail continues from the last sum: carried in as its first change.
    values[whole] = int32_t(uint32_t(values[whole]) + uint32_t(LastLane(sum)));
    scalar::RunningSum(values.subspan(whole));
}

void AddInterpolated(std::span<int32_t> levelChange, std::span<int32_t> slopeChange, uint32_t pos,
                     uint32_t step, int32_t* out) {
    assert(levelChange.size() == slopeChange.size());
    const size_t whole = levelChange.size() & ~size_t{3};
    __m128i level = _mm_setzero_si128(), slope = _mm_setzero_si128();
    __m128i at =
        _mm_add_epi32(_mm_set1_epi32(int32_t(pos)),
                      MultiplyLow(_mm_set1_epi32(int32_t(step)), _mm_setr_epi32(0, 1, 2, 3)));
    const __m128i advance = _mm_set1_epi32(int32_t(step * 4));
    const __m128i fracMask = _mm_set1_epi32(0xFFFF);
    for (size_t j = 0; j < whole; j += 4) {
        level = RunningSum4(Load(&levelChange[j]), level);
        slope = RunningSum4(Load(&slopeChange[j]), slope);
        Store(&levelChange[j], _mm_setzero_si128());
        Store(&slopeChange[j], _mm_setzero_si128());
        const __m128i frac = _mm_and_si128(at, fracMask);
        const __m128i value =
            _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(level, 16), MultiplyLow(slope, frac)), 16);
        Store(out + j, _mm_add_epi32(Load(out + j), value));
        at = _mm_add_epi32(at, advance);
    }
    if (whole == levelChange.size()) return;
    levelChange[whole] = int32_t(uint32_t(levelChange[whole]) + uint32_t(LastLane(level)));
    slopeChange[whole] = int32_t(uint32_t(slopeChange[whole]) + uint32_t(LastLane(slope)));
    scalar::AddInterpolated(levelChange.subspan(whole), slopeChange.subspan(whole),
                            pos + uint32_t(whole) * step, step, out + whole);
}

namespace {

// The fractions of the first eight samples; only the low 16 bits of the
// positions count, so they are formed in 16-bit lanes.
__m128i FirstFractions(uint32_t pos, uint32_t step) {
    return _mm_add_epi16(
        _mm_set1_epi16(int16_t(pos)),
        _mm_mullo_epi16(_mm_set1_epi16(int16_t(step)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
}

// The samples from `whole` on, continued from the slopes of the last vector.
void FinishSlopes(SlopeChanges voice, size_t whole, __m128i slope, int32_t* out) {
    if (whole == voice.change.size()) return;
    voice.change[whole] = int16_t(voice.change[whole] + _mm_extract_epi16(slope, 7));
    scalar::AddInterpolatedSlopes(
        {voice.change.subspan(whole), voice.pos + uint32_t(whole) * voice.step, voice.step},
        out + whole);
}

}  // namespace

void AddInterpolatedSlopes(SlopeChanges voice, int32_t* out) {
    const size_t whole = voice.change.size() & ~size_t{7};
    __m128i slope = _mm_setzero_si128();
    __m128i frac = FirstFractions(voice.pos, voice.step);
    const __m128i advance = _mm_set1_epi16(int16_t(voice.step * 8));
    for (size_t j = 0; j < whole; j += 8) {
        slope = RunningSum8(Load(&voice.change[j]), slope);
        Store(&voice.change[j], _mm_setzero_si128());
        const __m128i value = MultiplyHigh(slope, frac);
        Store(out + j, _mm_add_epi32(Load(out + j), WidenLow(value)));
        Store(out + j + 4, _mm_add_epi32(Load(out + j + 4), WidenHigh(value)));
        frac = _mm_add_epi16(frac, advance);
    }
    FinishSlopes(voice, whole, slope, out);
}

namespace {

// AddInterpolatedSlopePair, over `out` holding level changes when SumLevels
// is set: their running sum is then formed in the same pass.
template <bool SumLevels>
void SlopePairPass(SlopeChanges a, SlopeChanges b, int32_t* out) {
    assert(a.change.size() == b.change.size());
    const size_t whole = a.change.size() & ~size_t{7};
    __m128i slopeA = _mm_setzero_si128(), slopeB = _mm_setzero_si128();
    __m128i level = _mm_setzero_si128();
    __m128i fracA = FirstFractions(a.pos, a.step), fracB = FirstFractions(b.pos, b.step);
    const __m128i advanceA = _mm_set1_epi16(int16_t(a.step * 8));
    const __m128i advanceB = _mm_set1_epi16(int16_t(b.step * 8));
    // Each voice's value is floored on its own; the multiply-add by one then
    // widens and sums the two in one step.
    const __m128i ones = _mm_set1_epi16(1);
    // Unrolled twice: the loop's own count and branch are a twentieth of a
    // pass's work.
#pragma GCC unroll 2
    for (size_t j = 0; j < whole; j += 8) {
        slopeA = RunningSum8(Load(&a.change[j]), slopeA);
        slopeB = RunningSum8(Load(&b.change[j]), slopeB);
        Store(&a.change[j], _mm_setzero_si128());
        Store(&b.change[j], _mm_setzero_si128());
        const __m128i valueA = MultiplyHigh(slopeA, fracA);
        const __m128i valueB = MultiplyHigh(slopeB, fracB);
        const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(valueA, valueB), ones);
        const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(valueA, valueB), ones);
        __m128i first = Load(out + j), second = Load(out + j + 4);
        if constexpr (SumLevels) {
            first = RunningSum4(first, level);
            second = level = RunningSum4(second, first);
        }
        Store(out + j, _mm_add_epi32(first, low));
        Store(out + j + 4, _mm_add_epi32(second, high));
        fracA = _mm_add_epi16(fracA, advanceA);
        fracB = _mm_add_epi16(fracB, advanceB);
    }
    if (SumLevels && whole < a.change.size()) {
        out[whole] = int32_t(uint32_t(out[whole]) + uint32_t(LastLane(level)));
        scalar::RunningSum(std::span(out + whole, a.change.size() - whole));
    }
    FinishSlopes(a, whole, slopeA, out);
    FinishSlopes(b, whole, slopeB, out);
}

}  // namespace

void AddInterpolatedSlopePair(SlopeChanges a, SlopeChanges b, int32_t* out) {
    SlopePairPass<false>(a, b, out);
}

void RunningSumWithSlopePair(SlopeChanges a, SlopeChanges b, int32_t* out) {
    SlopePairPass<true>(a, b, out);
}

#else

void IndexChangeSamples(double perIndex, double start, std::span<int32_t> samples) {
    scalar::IndexChangeSamples(perIndex, start, samples);
}

void RunningSum(std::span<int32_t> values) { scalar::RunningSum(values); }

void AddInterpolated(std::span<int32_t> levelChange, std::span<int32_t> slopeChange, uint32_t pos,
                     uint32_t step, int32_t* out) {
    scalar::AddInterpolated(levelChange, slopeChange, pos, step, out);
}

void AddInterpolatedSlopes(SlopeChanges voice, int32_t* out) {
    scalar::AddInterpolatedSlopes(voice, out);
}

void AddInterpolatedSlopePair(SlopeChanges a, SlopeChanges b, int32_t* out) {
    scalar::AddInterpolatedSlopePair(a, b, out);
}

void RunningSumWithSlopePair(SlopeChanges a, SlopeChanges b, int32_t* out) {
    scalar::RunningSumWithSlopePair(a, b, out);
}

#endif
