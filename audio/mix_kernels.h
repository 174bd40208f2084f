#pragma once
// The mixer's running-sum kernels. A channel's level changes only at the
// samples where its read position reaches the next waveform sample, so the
// mixer writes those changes and these loops turn them back into levels.
// SSE2 where the target has it, the plain loops elsewhere; both are kept
// so that the tests can compare them.

#include <cstdint>
#include <span>

// The samples where a slower voice moves on to its next indexes:
// samples[m] = trunc((m + 1) * perIndex + start), formed in double precision,
// for values that fit 32 bits. Four to a pair of SSE2 registers.
void IndexChangeSamples(double perIndex, double start, std::span<int32_t> samples);

// values[j] = values[0] + ... + values[j] for every j, modulo 2^32: the
// changes become levels in place.
void RunningSum(std::span<int32_t> values);

// One interpolating voice: level = running sum of levelChange, slope =
// running sum of slopeChange (next sample's level minus this one's), and
// out[j] += (level * 65536 + slope * frac) >> 16 with frac the low 16 bits
// of pos + j * step, formed modulo 2^32 (the true sum fits in 32 bits).
// Both change arrays are left 0.
void AddInterpolated(std::span<int32_t> levelChange, std::span<int32_t> slopeChange, uint32_t pos,
                     uint32_t step, int32_t* out);

// One interpolating voice whose slopes fit in 16 bits: the changes of its
// slope and the read position and step of their first sample.
struct SlopeChanges {
    std::span<int16_t> change;
    uint32_t pos;
    uint32_t step;
};

// slope = running sum of voice.change modulo 2^16 (exact for such slopes),
// and out[j] += (slope * frac) >> 16 with frac the low 16 bits of
// pos + j * step. With its level summed as RunningSum sums it, this is
// AddInterpolated's sum: (level * 65536 + x) >> 16 is level + (x >> 16).
// Eight samples to an SSE2 register instead of four. The changes are left 0.
void AddInterpolatedSlopes(SlopeChanges voice, int32_t* out);

// AddInterpolatedSlopes of two voices of one length in one pass over `out`.
void AddInterpolatedSlopePair(SlopeChanges a, SlopeChanges b, int32_t* out);

// RunningSum of the first a.change.size() entries of `out` (level changes),
// then AddInterpolatedSlopePair, in one pass.
void RunningSumWithSlopePair(SlopeChanges a, SlopeChanges b, int32_t* out);

namespace scalar {
void IndexChangeSamples(double perIndex, double start, std::span<int32_t> samples);
void RunningSum(std::span<int32_t> values);
void AddInterpolated(std::span<int32_t> levelChange, std::span<int32_t> slopeChange, uint32_t pos,
                     uint32_t step, int32_t* out);
void AddInterpolatedSlopes(SlopeChanges voice, int32_t* out);
void AddInterpolatedSlopePair(SlopeChanges a, SlopeChanges b, int32_t* out);
void RunningSumWithSlopePair(SlopeChanges a, SlopeChanges b, int32_t* out);
}  // namespace scalar
