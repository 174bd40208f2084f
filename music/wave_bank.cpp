#include "music/wave_bank.h"

#include "music/wave_filter.h"
#include "platform/memory_pages.h"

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

}  // namespace

constinit const std::array<int8_t, noiseLength> NoiseTable = MakeNoiseTable();

std::unique_ptr<WaveBank> MakeWaveBank() {
    std::unique_ptr<WaveBank> bank(new WaveBank);  // left uninitialised: Build writes it all
    bank->Build();
    return bank;
}

void WaveBank::Build() {
    platform::BackPages(samples, sizeof samples);  // every byte is written below
    int8_t* set = samples + unfilteredSet * waveSetSize;
    for (int32_t w = 0, offset = 0; w < waveLengthCount; offset += 4 << w, ++w) {
        MakeSawtooth(set + sawtoothGroup + offset, 4 << w);
        MakeTriangle(set + triangleGroup + offset, 4 << w);
    }
    MakeSquares(set + squareGroup);
    for (int32_t i = 0; i < noiseLength; ++i) set[noiseOffset + i] = NoiseTable[i];
    FilterSets(samples);
}
