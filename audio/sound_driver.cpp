#include "audio/sound_driver.h"

#include <algorithm>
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

bool GainAccepted(float gain) {
  return std::isfinite(gain) && std::fabs(gain) < kGainLimit;
}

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

void MixChannel(const int32_t* row, const int8_t* waveBuffer, int32_t step,
                bool interpolate, int32_t& pos, std::span<int32_t> out) {
  const int32_t* level = row + 128;  // indexed by the signed sample
  int32_t p = pos;
  int32_t* o = out.data();
  int32_t remaining = int32_t(out.size());
  while (remaining > 0) {
    if (p > kWaveLoopEnd) p -= kWaveLoopEnd;
    // Samples whose read index stays at or below 639; a position of exactly
    // kWaveLoopEnd gives one sample that reads the copy at index 640.
    const int32_t n = std::min((kWaveLoopEnd - 1 - p) / step + 1, remaining);
    remaining -= n;
    int32_t* const end = o + n;
    if (p == kWaveLoopEnd) {
      *o++ += level[waveBuffer[640]];  // fraction 0: both modes read it plainly
      p += step;
    }
    if (interpolate) {
      for (; o != end; ++o, p += step) {
        const int32_t i = p >> 16;
        const int32_t frac = p & 0xFFFF;
        *o += (level[waveBuffer[i]] * (65536 - frac) + level[waveBuffer[i + 1]] * frac) >> 16;
      }
    } else {
      for (; o != end; ++o, p += step) *o += level[waveBuffer[p >> 16]];
    }
  }
  pos = p;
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
  const std::span<int32_t> out(cursor, size_t(count));
  for (int32_t c = 0; c < 4; ++c) {
    const auto& channel = song.channels[c];
    const int32_t vol = channel.outVolume;
    // A silent channel, or one without a period yet, keeps its phase.
    if (vol == 0 || channel.outPeriod == 0) continue;
    MixChannel(volumeTable[vol], channel.waveBuffer, ResampleStep(channel.outPeriod, sampleRate),
               interpolate != 0, mixPositions[c], out);
  }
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
