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

// The waveforms of a set in memory order, as the filter walks them.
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

// Runs `filters.Filter(in, n, offset, bank)` over every waveform of the set.
template <class Filters>
void FilterEveryWave(Filters& filters, int8_t* bank) {
    const int8_t* source = bank + unfilteredSet * waveSetSize;
    int32_t offset = 0;
    for (int32_t n : WaveLengthsInSet()) {
        filters.Filter(source + offset, n, offset, bank);
        offset += n;
    }
}

// Stores the outputs of sample `at` of every setting into its sets.
template <class Value>
void StoreOutputs(const Value* lowOut, const Value* highOut, int32_t at, int8_t* bank) {
    for (int32_t k = 0; k < filterSettings; ++k) {
        bank[k * waveSetSize + at] = static_cast<int8_t>(lowOut[k]);
        bank[(unfilteredSet + 1 + k) * waveSetSize + at] = static_cast<int8_t>(highOut[k]);
    }
}

double Clamp(double v) { return v > 127.0 ? 127.0 : (v < -128.0 ? -128.0 : v); }

// One filter per setting, side by side: their chains do not depend on one
// another, so the processor overlaps them.
class PlainFilters {
  public:
    PlainFilters() {
        for (int32_t k = 0; k < filterSettings; ++k) c[k] = Coefficient(k);
    }

    // Filters waveform `in` of `n` samples at `offset` of the unfiltered set
    // into the same place of every low-pass and high-pass set.
    void Filter(const int8_t* in, int32_t n, int32_t offset, int8_t* bank) {
        float band[filterSettings] = {};
        double low[filterSettings] = {};
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = 0; k < filterSettings; ++k) {
                const double high = Clamp(double(in[i]) - double(band[k]) - low[k]);
                band[k] = static_cast<float>(Clamp(double(band[k]) + c[k] * high));
                low[k] = Clamp(low[k] + c[k] * double(band[k]));
            }
        }
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = 0; k < filterSettings; ++k) {
                const float high =
                    static_cast<float>(Clamp(double(in[i]) - double(band[k]) - low[k]));
                band[k] = static_cast<float>(Clamp(double(band[k]) + c[k] * double(high)));
                low[k] = Clamp(low[k] + c[k] * double(band[k]));
                lowOut[k] = static_cast<int8_t>(low[k]);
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

// PlainFilters, two settings per SSE2 register, band held as a double
// rounded to single precision.
class PairedFilters {
  public:
    PairedFilters() {
        for (int32_t p = 0; p < filterPairs; ++p) {
            const int32_t k = 2 * p;
            c[p] = _mm_setr_pd(Coefficient(k), k + 1 < filterSettings ? Coefficient(k + 1) : 0.0);
        }
    }

    void Filter(const int8_t* in, int32_t n, int32_t offset, int8_t* bank) {
        __m128d band[filterPairs], low[filterPairs];
        for (int32_t p = 0; p < filterPairs; ++p) band[p] = low[p] = _mm_setzero_pd();
        for (int32_t i = 0; i < n; ++i) {
            const __m128d x = _mm_set1_pd(double(in[i]));
            for (int32_t p = 0; p < filterPairs; ++p) {
                const __m128d high = Clamp(_mm_sub_pd(_mm_sub_pd(x, band[p]), low[p]));
                band[p] = ToSingle(Clamp(_mm_add_pd(band[p], _mm_mul_pd(c[p], high))));
                low[p] = Clamp(_mm_add_pd(low[p], _mm_mul_pd(c[p], band[p])));
            }
        }
        for (int32_t i = 0; i < n; ++i) {
            const __m128d x = _mm_set1_pd(double(in[i]));
            for (int32_t p = 0; p < filterPairs; ++p) {
                const __m128d high = ToSingle(Clamp(_mm_sub_pd(_mm_sub_pd(x, band[p]), low[p])));
                band[p] = ToSingle(Clamp(_mm_add_pd(band[p], _mm_mul_pd(c[p], high))));
                low[p] = Clamp(_mm_add_pd(low[p], _mm_mul_pd(c[p], band[p])));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(&lowOut[2 * p]),
                                 _mm_cvttpd_epi32(low[p]));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(&highOut[2 * p]),
                                 _mm_cvttpd_epi32(high));
            }
            StoreOutputs(lowOut, highOut, offset + i, bank);
        }
    }

  private:
    __m128d c[filterPairs];
    int32_t lowOut[2 * filterPairs], highOut[2 * filterPairs];
};

}  // namespace

void FilterSets(int8_t* bank) {
    PairedFilters filters;
    FilterEveryWave(filters, bank);
}

#else

void FilterSets(int8_t* bank) { scalar::FilterSets(bank); }

#endif
