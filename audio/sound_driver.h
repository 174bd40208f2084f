#pragma once
// The abstract audio output of the replayer: block geometry, the mix buffer,
// the volume table and the resampler that turns the four channels' waveform
// loops into 32-bit sums. Concrete drivers supply the device operations.
// No platform names here.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class Sequencer;

// Read positions of the four channels, 16.16 fixed point (integer part =
// index into the channel's waveBuffer). Process-wide on purpose: they start
// at 0 and are never reset, so a channel's phase carries across blocks,
// stop/play and module changes.
extern int32_t mixPositions[4];

constexpr int32_t kMixVolumes = 65;  // channel volumes 0..64
constexpr int32_t kMixSampleValues = 256;
using VolumeTable = int32_t[kMixVolumes][kMixSampleValues];

// A waveform loop is 640 samples; index 640 repeats index 0.
constexpr int32_t kWaveLoopEnd = 640 * 65536;  // 41943040

// Gains the volume table accepts: |gain| < 256 keeps the interpolating sum
// (table entry x 65536) inside 32 bits. NaN and infinities are refused.
constexpr float kGainLimit = 256.0f;

// Sample rates the mixer accepts: at least one sample per 1/50 s frame, and
// well inside the range (about 32 Hz to 68 MHz) where the 16.16 step of
// every period 113..3424 is at least 1 and fits in 32 bits.
constexpr int32_t kMinSampleRate = 50;
constexpr int32_t kMaxSampleRate = 1000000;

// Fills `table` for `gain`: table[v][j] = trunc(trunc(v * (j - 128) * gain) / 64),
// the product formed in double precision. False (table untouched) for a gain
// outside the accepted range.
bool BuildVolumeTable(float gain, VolumeTable& table);

// Advance of the read position per output sample, 16.16 fixed point.
int32_t ResampleStep(int32_t period, int32_t sampleRate);

// One sounding channel while a block is mixed.
struct MixVoice {
    const int32_t* row;  // volume table row (256 entries, sample value + 128)
    const int8_t* wave;  // waveform loop: 640 samples and a copy of sample 0
    int32_t step;        // advance per output sample, 16.16
    int32_t pos;         // read position, 16.16; moved by the mix
};
constexpr size_t kMaxVoices = 4;

// Adds `out.size()` resampled samples of every voice (at most kMaxVoices)
// into `out`: the nearest lower sample, or linear interpolation when
// `interpolate` is set. Each voice's wrap is tested once per run of samples
// that stay inside the loop, so the sums equal those of mixing the voices
// one after another; mixing two at a time halves the passes over `out`.
void MixVoices(std::span<MixVoice> voices, bool interpolate, std::span<int32_t> out);

class SoundDriver {
  public:
    SoundDriver();

    // Virtual table, in slot order 0..15.
    virtual int32_t OpenMixer(int32_t sampleRate, int32_t bitsPerSample, int32_t framesPerBlock,
                              float gain);
    virtual int32_t Close();
    virtual int32_t SetFloatParam(int32_t id, float value);
    virtual int32_t SetIntParam(int32_t id, int32_t value);
    virtual int32_t GetFloatParam(int32_t id, float* out);
    virtual int32_t GetIntParam(int32_t id, int32_t* out);
    virtual int32_t StartFeeder() = 0;
    virtual int32_t StopFeeder() = 0;
    virtual int32_t PlayModule(Sequencer* song) = 0;
    virtual int32_t Halt() = 0;
    virtual int32_t PauseOutput() = 0;
    virtual int32_t ResumeOutput() = 0;
    virtual int32_t SetOutputVolume(int32_t level) = 0;
    virtual int32_t ReservedOperation(int32_t a, int32_t b) = 0;
    // Adds `count` samples of each channel at `cursor`, then advances it.
    virtual void MixChannels(int32_t count, int32_t*& cursor) final;
    // Runs the sequencer ticks of one block and mixes them into mixBuffer.
    // Needs an attached sequencer and an open mixer.
    virtual void RenderBlock() final;

    // Entries of one block: sampleRate * framesPerBlock / 50.
    int32_t BlockEntries() const;
    std::span<const int32_t> MixBlock() const;

    int32_t bitsPerSample = 0;
    int32_t sampleRate = 0;
    int32_t framesPerBlock = 0;
    std::atomic<int32_t> playing{0};  // shared with the feeder thread
    int32_t paused = 0;
    std::atomic<Sequencer*> sequencer{nullptr};  // not owned
    int32_t interpolate = 0;                     // 0 = nearest lower sample
    float gain = 0.0f;
    std::unique_ptr<int32_t[]> mixBuffer;
    VolumeTable volumeTable = {};

  protected:
    // PlayModule's common part: Halt through the virtual table; unless that
    // fails or `song` is null, attach `song`, then set `playing` (in that
    // order, so the feeder never renders a stale sequencer).
    int32_t StartPlayback(Sequencer* song);

    // Not virtual: drivers are never deleted through this type.
    ~SoundDriver() = default;
};
