#include "music/wave_bank.h"

#include <cstddef>

namespace {

constexpr std::array<int8_t, noiseLength> MakeNoiseTable() {
    std::array<int8_t, noiseLength> table{};
    uint32_t state = 0x41595321u;
    auto rotateRight = [](uint32_t v, int n) { return (v >> n) | (v << (32 - n)); };
    for (int8_t& sample : table) {
        if (state & 0x100u) {
            sample = (state & 0x8000u) ? int8_t(-128) : int8_t(127);
        } else {
            sample = static_cast<int8_t>(static_cast<uint8_t>(state));
        }
        state = rotateRight(state, 5);
        state ^= 0x9Au;
        uint32_t b = state & 0xFFFFu;
        state = rotateRight(state, 30);  // left by 2
        uint32_t a = state & 0xFFFFu;
        b = (b + a) & 0xFFFFu;
        state = (state & 0xFFFF0000u) | (a ^ b);
        state = rotateRight(state, 3);
    }
    return table;
}

// n = 4..128. Rises to 127 over the first quarter, back to 0, then the
// negated mirror with -128 as the trough.
void MakeTriangle(int8_t* out, int32_t n) {
    const int32_t quarter = n / 4;
    const int32_t step = 128 / quarter;
    int32_t k = 0;
    for (int32_t i = 0; i < quarter; ++i) out[k++] = static_cast<int8_t>(i * step);
    out[k++] = 127;
    for (int32_t i = 1; i < quarter; ++i) out[k++] = static_cast<int8_t>(128 - i * step);
    for (int32_t i = 0; i < n / 2; ++i)
        out[k++] = out[i] == 127 ? int8_t(-128) : static_cast<int8_t>(-out[i]);
}

// The ramp step is truncated, so the ramp does not always reach 127.
void MakeSawtooth(int8_t* out, int32_t n) {
    const int32_t step = 256 / (n - 1);
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<int8_t>(-128 + i * step);
}

// Square q is (126 - 2q) low samples, then (2 + 2q) high ones.
void MakeSquares(int8_t* out) {
    for (int32_t q = 0; q < squareCount; ++q) {
        int8_t* square = out + q * squareLength;
        const int32_t low = 126 - 2 * q;
        for (int32_t i = 0; i < squareLength; ++i) square[i] = i < low ? int8_t(-128) : int8_t(127);
    }
}

double Clamp(double v) { return v > 127.0 ? 127.0 : (v < -128.0 ? -128.0 : v); }

// One filter per setting, all run side by side over a waveform: their chains
// do not depend on one another, so the processor overlaps them. The filter's
// precision is part of the bank's content: band is single precision, low
// double, and pass 2 rounds high to single before using it. Each waveform
// starts from a zero state.
class FilterBank {
  public:
    FilterBank() {
        for (int32_t k = 0; k < filterSettings; ++k) c[k] = (8 + 3 * k) * double(0.0125f);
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
            for (int32_t k = 0; k < filterSettings; ++k) {
                bank[k * waveSetSize + offset + i] = lowOut[k];
                bank[(unfilteredSet + 1 + k) * waveSetSize + offset + i] = highOut[k];
            }
        }
    }

  private:
    double c[filterSettings];
    int8_t lowOut[filterSettings], highOut[filterSettings];
};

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

void FilterSets(int8_t* bank) {
    const int8_t* source = bank + unfilteredSet * waveSetSize;
    FilterBank filters;
    int32_t offset = 0;
    for (int32_t n : WaveLengthsInSet()) {
        filters.Filter(source + offset, n, offset, bank);
        offset += n;
    }
}

}  // namespace

constinit const std::array<int8_t, noiseLength> NoiseTable = MakeNoiseTable();

WaveBank::WaveBank() { Build(); }

void WaveBank::Build() {
    int8_t* set = samples + unfilteredSet * waveSetSize;
    for (int32_t w = 0, offset = 0; w < waveLengthCount; offset += 4 << w, ++w) {
        MakeSawtooth(set + sawtoothGroup + offset, 4 << w);
        MakeTriangle(set + triangleGroup + offset, 4 << w);
    }
    MakeSquares(set + squareGroup);
    for (int32_t i = 0; i < noiseLength; ++i) set[noiseOffset + i] = NoiseTable[i];
    FilterSets(samples);
}
