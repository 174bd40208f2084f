#pragma once
// The mixer's kernels: the volume table, the resampling step and the loop
// that adds the four channels' waveform loops into 32-bit sums, and the
// channels' read positions. No platform names, no sequencer.

#include <cstddef>
#include <cstdint>
#include <span>

// Read positions of the four channels, 16.16 fixed point (integer part =
// index into the channel's waveBuffer). Process-wide on purpose: they start
// at 0 and are never reset, so a channel's phase carries across blocks,
// stop/play and module changes.
extern int32_t mixPositions[4];

constexpr int32_t mixVolumes = 65;  // channel volumes 0..64
constexpr int32_t mixSampleValues = 256;
using VolumeTable = int32_t[mixVolumes][mixSampleValues];

// A waveform loop is 640 samples; index 640 repeats index 0.
constexpr int32_t waveLoopEnd = 640 * 65536;  // 41943040

// Gains the volume table accepts: |gain| < 256 keeps the interpolating sum
// (table entry x 65536) inside 32 bits. NaN and infinities are refused.
constexpr float gainLimit = 256.0f;

// Fills `table` for `gain`: table[v][j] = trunc(trunc(v * (j - 128) * gain) / 64),
// the product formed in double precision. False (table untouched) for a gain
// outside the accepted range.
bool BuildVolumeTable(float gain, VolumeTable& table);

// Advance of the read position per output sample, 16.16 fixed point.
int32_t ResampleStep(int32_t period, int32_t sampleRate);

// One sounding channel while a block is mixed.
struct MixVoice {
    // A row of a table BuildVolumeTable filled (256 entries, sample value +
    // 128); interpolation takes its largest level from the row's two ends.
    const int32_t* row;
    const int8_t* wave;  // waveform loop: 640 samples and a copy of sample 0
    int32_t step;        // advance per output sample, 16.16
    int32_t pos;         // read position, 16.16; moved by the mix
};
constexpr size_t maxVoices = 4;

// Writes the sums of `out.size()` resampled samples of every voice (at most
// maxVoices) into `out`, zeros without voices: the nearest lower sample, or
// linear interpolation when `interpolate` is set. Each voice's wrap is
// tested once per run of samples that stay inside the loop, so the sums
// equal those of mixing the voices one after another.
void MixVoices(std::span<MixVoice> voices, bool interpolate, std::span<int32_t> out);
