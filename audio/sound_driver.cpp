#include "audio/sound_driver.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>

#include "music/sequencer.h"

int32_t mixPositions[4] = {0, 0, 0, 0};

namespace {

constexpr int32_t kFramesPerSecond = 50;
constexpr int32_t kGainParam = 0;
constexpr int32_t kInterpolateParam = 1;
constexpr double kClockRate = 3579545.25;  // period units per second

bool GainAccepted(float gain) { return std::isfinite(gain) && std::fabs(gain) < kGainLimit; }

// Entries of a block, or -1 when the geometry cannot be mixed.
int64_t MixEntries(int32_t sampleRate, int32_t framesPerBlock) {
    if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate) return -1;
    const int64_t entries = int64_t{sampleRate} * framesPerBlock / kFramesPerSecond;
    if (entries < 0 || entries > std::numeric_limits<int32_t>::max()) return -1;
    return entries;
}

}  // namespace

bool BuildVolumeTable(float gain, VolumeTable& table) {
    if (!GainAccepted(gain)) return false;
    for (int32_t v = 0; v < kMixVolumes; ++v) {
        for (int32_t j = 0; j < kMixSampleValues; ++j) {
            const double scaled = double(v * (j - 128)) * double(gain);
            table[v][j] = int32_t(int64_t(scaled) / 64);
        }
    }
    return true;
}

int32_t ResampleStep(int32_t period, int32_t sampleRate) {
    return int32_t(kClockRate / period * 65536.0 / sampleRate);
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
    assert(voices.size() <= kMaxVoices);
    if (voices.empty()) return;
    int32_t runLeft[kMaxVoices] = {};  // samples before a voice's wrap test is due
    int32_t* o = out.data();
    int32_t remaining = int32_t(out.size());
    while (remaining > 0) {
        int32_t n = remaining;
        bool atLoopEnd = false;
        for (size_t k = 0; k < voices.size(); ++k) {
            MixVoice& v = voices[k];
            if (runLeft[k] == 0) {
                if (v.pos > kWaveLoopEnd) v.pos -= kWaveLoopEnd;
                // Samples whose read index stays at or below 639; exactly at the
                // loop end this is 1, the one sample that reads index 640.
                runLeft[k] = (kWaveLoopEnd - 1 - v.pos) / v.step + 1;
                atLoopEnd = atLoopEnd || v.pos == kWaveLoopEnd;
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

SoundDriver::SoundDriver() = default;

int32_t SoundDriver::OpenMixer(int32_t rate, int32_t bits, int32_t frames, float initialGain) {
    sampleRate = rate;
    bitsPerSample = bits;
    framesPerBlock = frames;
    mixBuffer.reset();
    const int64_t entries = MixEntries(rate, frames);
    if (entries < 0) return 0;
    mixBuffer.reset(new (std::nothrow) int32_t[size_t(entries)]());
    if (!mixBuffer) return 0;
    return SetFloatParam(kGainParam, initialGain);
}

int32_t SoundDriver::Close() {
    mixBuffer.reset();
    return 1;
}

int32_t SoundDriver::SetFloatParam(int32_t id, float value) {
    if (id != kGainParam || !BuildVolumeTable(value, volumeTable)) return 0;
    gain = value;
    return 1;
}

int32_t SoundDriver::SetIntParam(int32_t id, int32_t value) {
    if (id != kInterpolateParam) return 0;
    interpolate = value;
    return 1;
}

int32_t SoundDriver::GetFloatParam(int32_t id, float* out) {
    if (id != kGainParam) return 0;
    *out = gain;
    return 1;
}

int32_t SoundDriver::GetIntParam(int32_t id, int32_t* out) {
    if (id != kInterpolateParam) return 0;
    *out = interpolate;
    return 1;
}

void SoundDriver::MixChannels(int32_t count, int32_t*& cursor) {
    Sequencer& song = *sequencer.load();
    MixVoice voices[kMaxVoices];
    int32_t channelOf[kMaxVoices];
    size_t sounding = 0;
    for (int32_t c = 0; c < 4; ++c) {
        const auto& channel = song.channels[c];
        const int32_t vol = channel.outVolume;
        // A silent channel, or one without a period yet, keeps its phase.
        if (vol == 0 || channel.outPeriod == 0) continue;
        voices[sounding] = {volumeTable[vol], channel.waveBuffer,
                            ResampleStep(channel.outPeriod, sampleRate), mixPositions[c]};
        channelOf[sounding++] = c;
    }
    MixVoices(std::span(voices, sounding), interpolate != 0, std::span(cursor, size_t(count)));
    for (size_t k = 0; k < sounding; ++k) mixPositions[channelOf[k]] = voices[k].pos;
    cursor += count;
}

void SoundDriver::RenderBlock() {
    Sequencer& song = *sequencer.load();
    // A sequencer without a loaded module has no tick rate (0): its blocks
    // stay silent instead of dividing by it.
    const int32_t multiplier = std::max(song.module.tickMultiplier, 0);
    const int32_t samplesPerTick =
        multiplier > 0 ? (sampleRate / kFramesPerSecond) / multiplier : 0;
    const std::span<int32_t> block(mixBuffer.get(), size_t(BlockEntries()));
    std::fill(block.begin(), block.end(), 0);
    int32_t* cursor = block.data();
    // Ticks per block do not depend on the rounding of samplesPerTick, so the
    // tempo stays exact; entries no tick reaches stay 0.
    for (int32_t t = 0; t < multiplier * framesPerBlock; ++t) {
        song.Tick();
        MixChannels(samplesPerTick, cursor);
    }
}

int32_t SoundDriver::StartPlayback(Sequencer* song) {
    if (!Halt() || song == nullptr) return 0;
    sequencer = song;
    playing = 1;
    return 1;
}

int32_t SoundDriver::BlockEntries() const {
    if (!mixBuffer) return 0;
    return int32_t(int64_t{sampleRate} * framesPerBlock / kFramesPerSecond);
}

std::span<const int32_t> SoundDriver::MixBlock() const {
    return {mixBuffer.get(), size_t(BlockEntries())};
}
