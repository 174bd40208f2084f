#include "music/wave_filter.h"

#include <array>
#include <cstddef>

#include "music/wave_layout.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The filter's precision is part of the bank's content: band is single
// precision, low double, and pass 2 rounds high to single before using it.
// Each waveform starts from a zero state and is run twice, the second pass
// giving the output.

namespace {

// The lengths of the waveforms of a set, in memory order.
constexpr std::array<int32_t, 2 * waveLengthCount + squareCount + 1> WaveLengthsInSet() {
    std::array<int32_t, 2 * waveLengthCount + squareCount + 1> lengths{};
    std::size_t k = 0;
    for (int group = 0; group < 2; ++group)
        for (int32_t w = 0; w < waveLengthCount; ++w) lengths[k++] = 4 << w;
    for (int32_t q = 0; q < squareCount; ++q) lengths[k++] = squareLength;
    lengths[k] = noiseLength;
    return lengths;
}

double Coefficient(int32_t setting) { return (8 + 3 * setting) * double(0.0125f); }

// The number of samples at the start of `in` (n of them) equal to the first.
int32_t LeadingRun(const int8_t* in, int32_t n) {
    int32_t run = 1;
    while (run < n && in[run] == in[0]) ++run;
    return run;
}

// Filters every waveform of the set with `filters`, whose State is the
// filter memory of every setting (value-initialised: at rest). Each
// waveform's first pass starts at rest, so waveforms that begin with a run
// of one value share the first pass over it: taken from the last, each
// square begins with two more low samples than the one before.
template <class Filters>
void FilterEveryWave(Filters& filters, int8_t* bank) {
    using State = typename Filters::State;
    const int8_t* source = bank + unfilteredSet * waveSetSize;
    State run{};  // after runLength samples of runValue
    int32_t runLength = 0;
    int8_t runValue = 0;
    int32_t offset = waveSetSize;
    const auto lengths = WaveLengthsInSet();
    for (auto n = lengths.rbegin(); n != lengths.rend(); ++n) {
        offset -= *n;
        const int8_t* in = source + offset;
        const int32_t lead = LeadingRun(in, *n);
        if (in[0] != runValue || lead < runLength) {
            run = State{};
            runLength = 0;
            runValue = in[0];
        }
        filters.Run(run, in + runLength, lead - runLength);
        runLength = lead;
        State state = run;
        filters.Run(state, in + lead, *n - lead);
        filters.Emit(state, in, *n, offset, bank);
    }
}

// Stores the outputs of sample `at` of every setting into its sets.
void StoreOutputs(const int8_t* lowOut, const int8_t* highOut, int32_t at, int8_t* bank) {
    for (int32_t k = 0; k < filterSettings; ++k) {
        bank[k * waveSetSize + at] = lowOut[k];
        bank[(unfilteredSet + 1 + k) * waveSetSize + at] = highOut[k];
    }
}

double Clamp(double v) { return v > 127.0 ? 127.0 : (v < -128.0 ? -128.0 : v); }

// One filter per setting, side by side: their chains do not depend on one
// another, so the processor overlaps them.
class PlainFilters {
  public:
    struct State {
        float band[filterSettings];
        double low[filterSettings];
    };

    PlainFilters() {
        for (int32_t k = 0; k < filterSettings; ++k) c[k] = Coefficient(k);
    }

    // The first pass over `n` samples of `in`: the state only.
    void Run(State& s, const int8_t* in, int32_t n) const {
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = 0; k < filterSettings; ++k) {
                const double high = Clamp(double(in[i]) - double(s.band[k]) - s.low[k]);
                s.band[k] = static_cast<float>(Clamp(double(s.band[k]) + c[k] * high));
                s.low[k] = Clamp(s.low[k] + c[k] * double(s.band[k]));
            }
        }
    }

    // The second pass over waveform `in` of `n` samples at `offset` of the
    // unfiltered set, into the same place of every low-pass and high-pass set.
    void Emit(State& s, const int8_t* in, int32_t n, int32_t offset, int8_t* bank) {
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = 0; k < filterSettings; ++k) {
                const float high =
                    static_cast<float>(Clamp(double(in[i]) - double(s.band[k]) - s.low[k]));
                s.band[k] = static_cast<float>(Clamp(double(s.band[k]) + c[k] * double(high)));
                s.low[k] = Clamp(s.low[k] + c[k] * double(s.band[k]));
                lowOut[k] = static_cast<int8_t>(s.low[k]);
                highOut[k] = static_cast<int8_t>(high);
            }
            StoreOutputs(lowOut, highOut, offset + i, bank);
        }
    }

  private:
    double c[filterSettings];
    int8_t lowOut[filterSettings], highOut[filterSettings];
};

}  // namespace

void scalar::FilterSets(int8_t* bank) {
    PlainFilters filters;
    FilterEveryWave(filters, bank);
}

#if defined(__SSE2__)

namespace {

// Settings two to a register; the last register's second lane is spare.
constexpr int32_t filterPairs = (filterSettings + 1) / 2;

// As Clamp: no value here is NaN, and max then min keep -0.0 as it is.
__m128d Clamp(__m128d v) {
    return _mm_min_pd(_mm_max_pd(v, _mm_set1_pd(-128.0)), _mm_set1_pd(127.0));
}

__m128d ToSingle(__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

// One step of the transpose below: out[i] and out[i + 8] interleave the
// units of rows 2i and 2i + 1, the low and the high halves.
template <class Low, class High>
void InterleaveRows(const __m128i (&in)[16], __m128i (&out)[16], Low low, High high) {
    for (int32_t i = 0; i < 8; ++i) {
        out[i] = low(in[2 * i], in[2 * i + 1]);
        out[i + 8] = high(in[2 * i], in[2 * i + 1]);
    }
}

// Sixteen rows of sixteen bytes into their columns: m[j] ends up holding
// column j with its four index bits reversed.
void TransposeBytes(__m128i (&m)[16]) {
    using V = __m128i;
    __m128i t[16];
    InterleaveRows(
        m, t, [](V a, V b) { return _mm_unpacklo_epi8(a, b); },
        [](V a, V b) { return _mm_unpackhi_epi8(a, b); });
    InterleaveRows(
        t, m, [](V a, V b) { return _mm_unpacklo_epi16(a, b); },
        [](V a, V b) { return _mm_unpackhi_epi16(a, b); });
    InterleaveRows(
        m, t, [](V a, V b) { return _mm_unpacklo_epi32(a, b); },
        [](V a, V b) { return _mm_unpackhi_epi32(a, b); });
    InterleaveRows(
        t, m, [](V a, V b) { return _mm_unpacklo_epi64(a, b); },
        [](V a, V b) { return _mm_unpackhi_epi64(a, b); });
}

int32_t ReverseFourBits(int32_t j) {
    return (j & 1) << 3 | (j & 2) << 1 | (j & 4) >> 1 | (j & 8) >> 3;
}

// Eight pairs of 32-bit outputs (the low halves of `v`), all within
// -128..127, as sixteen bytes in setting order.
__m128i PackOutputs(const __m128i* v) {
    auto four = [v](int32_t j) { return _mm_unpacklo_epi64(v[2 * j], v[2 * j + 1]); };
    return _mm_packs_epi16(_mm_packs_epi32(four(0), four(1)), _mm_packs_epi32(four(2), four(3)));
}

// Outputs are gathered sixteen samples at a time, one row of bytes per
// sample (low settings 0..15, 16..31, then high), and turned into sixteen
// bytes of each set: one store per set instead of one per sample.
constexpr int32_t blockLength = 16;
using OutputBlock = __m128i[blockLength][4];

void StoreBlock(OutputBlock& block, int32_t count, int32_t at, int8_t* bank) {
    if (count < blockLength) {  // the waveforms of 4 and 8 samples
        for (int32_t r = 0; r < count; ++r) {
            const auto* bytes = reinterpret_cast<const int8_t*>(block[r]);
            StoreOutputs(bytes, bytes + 2 * blockLength, at + r, bank);
        }
        return;
    }
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        __m128i m[blockLength];
        for (int32_t r = 0; r < blockLength; ++r) m[r] = block[r][quarter];
        TransposeBytes(m);
        const int32_t first = (quarter % 2) * blockLength;
        const int32_t firstSet = quarter < 2 ? first : unfilteredSet + 1 + first;
        for (int32_t j = 0; j < blockLength; ++j) {
            const int32_t k = ReverseFourBits(j);
            if (first + k >= filterSettings) continue;  // the spare lane
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bank + (firstSet + k) * waveSetSize + at),
                             m[j]);
        }
    }
}

// PlainFilters, two settings per SSE2 register, band held as a double
// rounded to single precision.
class PairedFilters {
  public:
    struct State {
        __m128d band[filterPairs];
        __m128d low[filterPairs];
    };

    PairedFilters() {
        for (int32_t p = 0; p < filterPairs; ++p) {
            const int32_t k = 2 * p;
            c[p] = _mm_setr_pd(Coefficient(k), k + 1 < filterSettings ? Coefficient(k + 1) : 0.0);
        }
    }

    // The loops over the pairs are unrolled: their counter and addresses
    // would cost a third of the work.
    void Run(State& s, const int8_t* in, int32_t n) const {
        for (int32_t i = 0; i < n; ++i) {
            const __m128d x = _mm_set1_pd(double(in[i]));
#pragma GCC unroll 16
            for (int32_t p = 0; p < filterPairs; ++p) {
                const __m128d high = Clamp(_mm_sub_pd(_mm_sub_pd(x, s.band[p]), s.low[p]));
                s.band[p] = ToSingle(Clamp(_mm_add_pd(s.band[p], _mm_mul_pd(c[p], high))));
                s.low[p] = Clamp(_mm_add_pd(s.low[p], _mm_mul_pd(c[p], s.band[p])));
            }
        }
    }

    void Emit(State& s, const int8_t* in, int32_t n, int32_t offset, int8_t* bank) {
        for (int32_t start = 0; start < n; start += blockLength) {
            const int32_t count = n - start < blockLength ? n - start : blockLength;
            for (int32_t r = 0; r < count; ++r) EmitSample(s, in[start + r], block[r]);
            StoreBlock(block, count, offset + start, bank);
        }
    }

  private:
    void EmitSample(State& s, int8_t sample, __m128i (&row)[4]) const {
        const __m128d x = _mm_set1_pd(double(sample));
        __m128i lowOut[filterPairs], highOut[filterPairs];
#pragma GCC unroll 16
        for (int32_t p = 0; p < filterPairs; ++p) {
            const __m128d high = ToSingle(Clamp(_mm_sub_pd(_mm_sub_pd(x, s.band[p]), s.low[p])));
            s.band[p] = ToSingle(Clamp(_mm_add_pd(s.band[p], _mm_mul_pd(c[p], high))));
            s.low[p] = Clamp(_mm_add_pd(s.low[p], _mm_mul_pd(c[p], s.band[p])));
            lowOut[p] = _mm_cvttpd_epi32(s.low[p]);
            highOut[p] = _mm_cvttpd_epi32(high);
        }
        row[0] = PackOutputs(lowOut);
        row[1] = PackOutputs(lowOut + filterPairs / 2);
        row[2] = PackOutputs(highOut);
        row[3] = PackOutputs(highOut + filterPairs / 2);
    }

    __m128d c[filterPairs];
    OutputBlock block;
};

}  // namespace

void FilterSets(int8_t* bank) {
    PairedFilters filters;
    FilterEveryWave(filters, bank);
}

#else

void FilterSets(int8_t* bank) { scalar::FilterSets(bank); }

#endif
