#include "audio/mixer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "audio/mix_kernels.h"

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

// Advance of one waveform sample, 16.16.
constexpr uint32_t oneSample = 65536;

// Voices are mixed this many samples at a time.
constexpr int32_t chunkSamples = 512;

// A run of `n` samples in which no voice reaches the loop end, so every read
// index stays at or below 639 (and index + 1 at or below 640).
//
// One voice, sample by sample: for voices that move a whole waveform sample
// or more per output sample, so that every sample reads a new one.
template <bool Interpolate>
void MixEverySample(MixVoice& voice, int32_t* out, int32_t n) {
    // Locals, so the stores to `out` cannot be taken to alias them. Inside a
    // run no position is negative, so it is held unsigned: the index then
    // needs no sign extension.
    const int32_t* level = voice.row + 128;
    const int8_t* wave = voice.wave;
    const uint32_t step = uint32_t(voice.step);
    uint32_t pos = uint32_t(voice.pos);
    for (int32_t j = 0; j < n; ++j) {
        const uint32_t i = pos >> 16;
        if constexpr (Interpolate) {
            const int32_t frac = int32_t(pos & 0xFFFF);
            out[j] += (level[wave[i]] * (65536 - frac) + level[wave[i + 1]] * frac) >> 16;
        } else {
            out[j] += level[wave[i]];
        }
        pos += step;
    }
    voice.pos = int32_t(pos);
}

// Calls visit(j, i) for every sample 0 < j < n at which a voice slower than
// one waveform sample per output sample moves on to the next index i.
template <class Visit>
void ForEachIndexChange(uint32_t pos, uint32_t step, int32_t n, Visit visit) {
    assert(step > 0 && step < oneSample && n > 0);
    const uint32_t first = pos >> 16;
    const uint32_t changes = ((pos + uint32_t(n - 1) * step) >> 16) - first;
    // Index first + k is first read at sample ceil(d / step), d its distance
    // from pos, found as floor((d - 0.5) / step) + 1 without a division:
    // (d - 0.5) / step lies at least 0.5 / step (2^-17) from any whole
    // number, and the few roundings of the double sum below stay under
    // 2^-24 / step, so its floor is exact.
    const double perIndex = double(oneSample) / step;
    const double start = (double(first << 16) - double(pos) - 0.5) / step + 1;
    int32_t samples[chunkSamples];
    assert(changes < uint32_t(chunkSamples));
    IndexChangeSamples(perIndex, start, std::span(samples, changes));
    // Unrolled, the loop's own count and branch no longer cost as much as a
    // change's few loads and adds.
#pragma GCC unroll 8
    for (uint32_t k = 1; k <= changes; ++k) visit(samples[k - 1], first + k);
}

// Each slower voice's level as changes at the samples where it moves on,
// summed over the voices in `out`; the running sum turns them into levels.
void MixNearestByChanges(std::span<MixVoice> voices, int32_t* out, int32_t n) {
    std::fill_n(out, n, 0);
    for (MixVoice& v : voices) {
        if (uint32_t(v.step) >= oneSample) continue;
        const int32_t* level = v.row + 128;
        const int8_t* wave = v.wave;
        out[0] += level[wave[uint32_t(v.pos) >> 16]];
        // Both levels looked up: no value is carried from one change to the next.
        ForEachIndexChange(uint32_t(v.pos), uint32_t(v.step), n, [&](int32_t j, uint32_t i) {
            out[j] += level[wave[i]] - level[wave[i - 1]];
        });
        v.pos = int32_t(uint32_t(v.pos) + uint32_t(n) * uint32_t(v.step));
    }
    RunningSum(std::span(out, size_t(n)));
}

// Largest level of a volume-table row: its entries rise or fall with the
// sample value, so it lies at one end. Up to this, slopes (the difference of
// two levels) fit in 16 bits.
constexpr int32_t narrowLevelLimit = 16383;
bool SlopesFitSixteenBits(const int32_t* row) {
    return std::max(std::abs(row[0]), std::abs(row[mixSampleValues - 1])) <= narrowLevelLimit;
}

// The slope changes of a chunk, zero between uses.
struct InterpolationChanges {
    int16_t slope[maxVoices][chunkSamples];  // each voice whose slopes fit 16 bits
    // One voice's level and slope, for the larger gains.
    int32_t wideLevel[chunkSamples];
    int32_t wideSlope[chunkSamples];
};

// One slower voice's level and slope (the next sample's level minus this
// one's) as changes where it moves on: levels added into `level`, slopes
// stored in `slope`.
template <class Slope>
void InterpolatedChanges(const MixVoice& v, int32_t* level, Slope* slope, int32_t n) {
    const int32_t* row = v.row + 128;
    const int8_t* wave = v.wave;
    // The first sample's changes are its level and slope. Each later change
    // moves one index on, so its level is the previous slope's end and its
    // level change that slope.
    const uint32_t first = uint32_t(v.pos) >> 16;
    int32_t next = row[wave[first + 1]];
    int32_t previousSlope = next - row[wave[first]];
    level[0] += row[wave[first]];
    slope[0] = Slope(previousSlope);
    ForEachIndexChange(uint32_t(v.pos), uint32_t(v.step), n, [&](int32_t j, uint32_t i) {
        const int32_t now = next;
        next = row[wave[i + 1]];
        const int32_t s = next - now;
        level[j] += previousSlope;
        slope[j] = Slope(s - previousSlope);
        previousSlope = s;
    });
}

// As MixNearestByChanges for interpolating voices: the levels of the voices
// whose slopes fit 16 bits are summed in `out`, their slopes added with each
// voice's own interpolation weights as the running sum is formed or after.
// The other voices add level and slope together afterwards.
void MixInterpolatedByChanges(std::span<MixVoice> voices, InterpolationChanges& changes,
                              int32_t* out, int32_t n) {
    std::fill_n(out, n, 0);
    SlopeChanges narrow[maxVoices];
    size_t narrowCount = 0;
    for (size_t k = 0; k < voices.size(); ++k) {
        const MixVoice& v = voices[k];
        if (uint32_t(v.step) >= oneSample || !SlopesFitSixteenBits(v.row)) continue;
        InterpolatedChanges(v, out, changes.slope[k], n);
        narrow[narrowCount++] = {std::span(changes.slope[k], size_t(n)), uint32_t(v.pos),
                                 uint32_t(v.step)};
    }
    // Two voices to a pass over `out`, the first pass forming the levels too.
    size_t k = 0;
    if (narrowCount >= 2) {
        RunningSumWithSlopePair(narrow[0], narrow[1], out);
        k = 2;
    } else {
        RunningSum(std::span(out, size_t(n)));
    }
    for (; k + 1 < narrowCount; k += 2) AddInterpolatedSlopePair(narrow[k], narrow[k + 1], out);
    if (k < narrowCount) AddInterpolatedSlopes(narrow[k], out);
    for (MixVoice& v : voices) {
        if (uint32_t(v.step) >= oneSample) continue;
        if (!SlopesFitSixteenBits(v.row)) {
            InterpolatedChanges(v, changes.wideLevel, changes.wideSlope, n);
            AddInterpolated(std::span(changes.wideLevel, size_t(n)),
                            std::span(changes.wideSlope, size_t(n)), uint32_t(v.pos),
                            uint32_t(v.step), out);
        }
        v.pos = int32_t(uint32_t(v.pos) + uint32_t(n) * uint32_t(v.step));
    }
}

// Zeroes the changes a call's chunks use; the kernels leave them so.
void ClearInterpolationChanges(std::span<const MixVoice> voices, InterpolationChanges& changes,
                               size_t samples) {
    const size_t used = std::min(samples, size_t(chunkSamples));
    bool anyWide = false;
    for (size_t k = 0; k < voices.size(); ++k) {
        std::fill_n(changes.slope[k], used, int16_t{0});
        anyWide = anyWide || !SlopesFitSixteenBits(voices[k].row);
    }
    if (anyWide) {
        std::fill_n(changes.wideLevel, used, 0);
        std::fill_n(changes.wideSlope, used, 0);
    }
}

// Writes the mix of a run into `out`.
template <bool Interpolate>
void MixRun(std::span<MixVoice> voices, InterpolationChanges& changes, int32_t* out, int32_t n) {
    for (int32_t done = 0; done < n; done += chunkSamples) {
        const int32_t size = std::min(chunkSamples, n - done);
        if constexpr (Interpolate) {
            MixInterpolatedByChanges(voices, changes, out + done, size);
        } else {
            MixNearestByChanges(voices, out + done, size);
        }
    }
    for (MixVoice& v : voices)
        if (uint32_t(v.step) >= oneSample) MixEverySample<Interpolate>(v, out, n);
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
    if (voices.empty()) {
        std::fill(out.begin(), out.end(), 0);
        return;
    }
    InterpolationChanges changes;
    if (interpolate) ClearInterpolationChanges(voices, changes, out.size());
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
            *o = MixOneSample(voices, interpolate);
            n = 1;
        } else if (interpolate) {
            MixRun<true>(voices, changes, o, n);
        } else {
            MixRun<false>(voices, changes, o, n);
        }
        for (size_t k = 0; k < voices.size(); ++k) runLeft[k] -= n;
        o += n;
        remaining -= n;
    }
}
