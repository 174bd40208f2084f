#include "audio/mixer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

int32_t mixPositions[4] = {0, 0, 0, 0};

namespace {

constexpr double clockRate = 3579545.25;  // period units per second

bool GainAccepted(float gain) { return std::isfinite(gain) && std::fabs(gain) < gainLimit; }

}  // namespace

bool BuildVolumeTable(float gain, VolumeTable& table) {
    if (!GainAccepted(gain)) return false;
    for (int32_t v = 0; v < mixVolumes; ++v) {
        for (int32_t j = 0; j < mixSampleValues; ++j) {
            const double scaled = double(v * (j - 128)) * double(gain);
            table[v][j] = int32_t(int64_t(scaled) / 64);
        }
    }
    return true;
}

int32_t ResampleStep(int32_t period, int32_t sampleRate) {
    return int32_t(clockRate / period * 65536.0 / sampleRate);
}

namespace {

// A run of `n` samples in which no voice reaches the loop end, so every read
// index stays at or below 639 (and index + 1 at or below 640).
template <size_t K, bool Interpolate>
void MixRun(MixVoice* voices, int32_t* out, int32_t n) {
    // Locals, so the stores to `out` cannot be taken to alias them. Inside a
    // run no position is negative, so they are held unsigned: their indices
    // then need no sign extension.
    const int32_t* level[K];
    const int8_t* wave[K];
    uint32_t step[K], pos[K];
    for (size_t k = 0; k < K; ++k) {
        level[k] = voices[k].row + 128;
        wave[k] = voices[k].wave;
        step[k] = uint32_t(voices[k].step);
        pos[k] = uint32_t(voices[k].pos);
    }
    for (int32_t j = 0; j < n; ++j) {
        int32_t sum = 0;
#pragma GCC unroll 2
        for (size_t k = 0; k < K; ++k) {
            const uint32_t i = pos[k] >> 16;
            if constexpr (Interpolate) {
                const int32_t frac = int32_t(pos[k] & 0xFFFF);
                sum +=
                    (level[k][wave[k][i]] * (65536 - frac) + level[k][wave[k][i + 1]] * frac) >> 16;
            } else {
                sum += level[k][wave[k][i]];
            }
            pos[k] += step[k];
        }
        out[j] += sum;
    }
    for (size_t k = 0; k < K; ++k) voices[k].pos = int32_t(pos[k]);
}

// Two voices at a time keep every pointer and position in a register.
template <bool Interpolate>
void MixRunOf(std::span<MixVoice> voices, int32_t* out, int32_t n) {
    size_t k = 0;
    for (; k + 2 <= voices.size(); k += 2) MixRun<2, Interpolate>(voices.data() + k, out, n);
    if (k < voices.size()) MixRun<1, Interpolate>(voices.data() + k, out, n);
}

// One sample; a voice at exactly the loop end reads the copy at index 640
// with fraction 0, so its second term (past the loop) is never read.
int32_t MixOneSample(std::span<MixVoice> voices, bool interpolate) {
    int32_t sum = 0;
    for (MixVoice& v : voices) {
        const int32_t* level = v.row + 128;
        const int32_t i = v.pos >> 16;
        const int32_t frac = v.pos & 0xFFFF;
        int32_t value = level[v.wave[i]];
        if (interpolate && frac != 0) {
            value = (value * (65536 - frac) + level[v.wave[i + 1]] * frac) >> 16;
        }
        sum += value;
        v.pos += v.step;
    }
    return sum;
}

}  // namespace

void MixVoices(std::span<MixVoice> voices, bool interpolate, std::span<int32_t> out) {
    assert(voices.size() <= maxVoices);
    if (voices.empty()) return;
    int32_t runLeft[maxVoices] = {};  // samples before a voice's wrap test is due
    int32_t* o = out.data();
    int32_t remaining = int32_t(out.size());
    while (remaining > 0) {
        int32_t n = remaining;
        bool atLoopEnd = false;
        for (size_t k = 0; k < voices.size(); ++k) {
            MixVoice& v = voices[k];
            if (runLeft[k] == 0) {
                if (v.pos > waveLoopEnd) v.pos -= waveLoopEnd;
                // Samples whose read index stays at or below 639; exactly at the
                // loop end this is 1, the one sample that reads index 640.
                runLeft[k] = (waveLoopEnd - 1 - v.pos) / v.step + 1;
                atLoopEnd = atLoopEnd || v.pos == waveLoopEnd;
            }
            n = std::min(n, runLeft[k]);
        }
        if (atLoopEnd) {
            *o += MixOneSample(voices, interpolate);
            n = 1;
        } else if (interpolate) {
            MixRunOf<true>(voices, o, n);
        } else {
            MixRunOf<false>(voices, o, n);
        }
        for (size_t k = 0; k < voices.size(); ++k) runLeft[k] -= n;
        o += n;
        remaining -= n;
    }
}
