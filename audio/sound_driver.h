#pragma once
// The abstract audio output of the replayer: block geometry, the mix buffer,
// the volume table and the block rendering that ticks the sequencer and
// mixes its channels (audio/mixer). Concrete drivers supply the device
// operations. No platform names here.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "audio/mixer.h"
#include "music/sequencer.h"

// What the mixer reads of a channel after a tick: its volume (0..64), its
// period (0 before the first) and its wave loop (640 samples and a copy of
// the first).
struct ChannelOutput {
    int32_t volume = 0;
    int32_t period = 0;
    const int8_t* wave = nullptr;
};
using TickOutputs = std::array<ChannelOutput, 4>;

// The outputs of `song`'s channels as they are now.
TickOutputs CurrentOutputs(const Sequencer& song);

// The read position after `count` samples mixed from `pos` at `step`,
// wrapped at the loop end as MixVoices wraps it, without reading a sample.
int32_t AdvancePosition(int32_t pos, int32_t step, int32_t count);

// Sample rates OpenMixer accepts: at least one sample per frame, and well
// inside the range (about 32 Hz to 68 MHz) where the 16.16 step of every
// period 113..3424 is at least 1 and fits in 32 bits.
constexpr int32_t minSampleRate = audioFramesPerSecond;
constexpr int32_t maxSampleRate = 1000000;

// The ids SetFloatParam / GetFloatParam and SetIntParam / GetIntParam take;
// each accepts only its own, any other id is refused.
enum DriverParam : int32_t {
    GainParam = 0,         // float: the gain the volume table is built for
    InterpolateParam = 1,  // int: 0 nearest lower sample, otherwise linear interpolation
};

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
    // Writes the mix of `count` samples of the channels at `cursor`, then
    // advances it.
    virtual void MixChannels(int32_t count, int32_t*& cursor) final;
    // Runs the sequencer ticks of one block and mixes them into mixBuffer.
    // Needs an attached sequencer and an open mixer.
    virtual void RenderBlock() final;
    // RenderBlock, calling afterTick() after each tick, before its samples
    // are mixed: for callers that follow the song as it plays.
    template <class AfterTick>
    void RenderBlock(AfterTick afterTick);
    // RenderBlock(afterTick) without the mix: the same ticks, and the read
    // positions moved as mixing the block would move them. Renders that mix
    // parts of one song on several drivers pass over the others' parts so.
    template <class AfterTick>
    void AdvanceBlock(AfterTick afterTick);
    // RenderBlock from channel outputs recorded elsewhere instead of a
    // sequencer's ticks: outputsOf(t) gives those tick t of the block's
    // `ticks` left, each mixed for `samplesPerTick` samples. Needs an open
    // mixer, no sequencer.
    template <class OutputsOf>
    void RenderRecordedBlock(int32_t ticks, int32_t samplesPerTick, OutputsOf outputsOf);
    // The samples of each tick of a block.
    int32_t SamplesPerTick(const Sequencer& song) const;

    // Entries of one block: sampleRate * framesPerBlock / audioFramesPerSecond.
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
    // The channels' read positions MixChannels uses and moves: the
    // process-wide ones, unless a driver that plays a song beside others is
    // given four of its own.
    int32_t* readPositions = mixPositions;
    std::unique_ptr<int32_t[]> mixBuffer;
    VolumeTable volumeTable = {};

  protected:
    // The sounding channels as voices at their read positions, and the
    // channel of each; returns how many.
    size_t SoundingVoices(const TickOutputs& outputs, MixVoice (&voices)[maxVoices],
                          int32_t (&channelOf)[maxVoices]) const;
    // MixChannels of channels with these outputs.
    void MixOutputs(const TickOutputs& outputs, int32_t count, int32_t*& cursor);
    // Moves the read positions as MixChannels(count, ...) would.
    void AdvanceChannels(int32_t count);

    // PlayModule's common part: Halt through the virtual table; unless that
    // fails or `song` is null, attach `song`, then set `playing` (in that
    // order, so the feeder never renders a stale sequencer).
    int32_t StartPlayback(Sequencer* song);

    // Zeroes the block's entries from `cursor` on, those no tick reached.
    void ClearBlockFrom(int32_t* cursor);
    // Plays a block's ticks, calling afterTick after each tick and then
    // tickSamples with the samples of one tick.
    template <class AfterTick, class TickSamples>
    void PlayBlockTicks(AfterTick afterTick, TickSamples tickSamples);

    // Not virtual: drivers are never deleted through this type.
    ~SoundDriver() = default;
};

template <class AfterTick, class TickSamples>
void SoundDriver::PlayBlockTicks(AfterTick afterTick, TickSamples tickSamples) {
    Sequencer& song = *sequencer.load();
    const int32_t samplesPerTick = SamplesPerTick(song);
    // Ticks per block do not depend on the rounding of samplesPerTick, so the
    // tempo stays exact.
    const int32_t ticks = std::max(song.module.tickMultiplier, 0) * framesPerBlock;
    for (int32_t t = 0; t < ticks; ++t) {
        song.Tick();
        afterTick();
        tickSamples(samplesPerTick);
    }
}

template <class AfterTick>
void SoundDriver::AdvanceBlock(AfterTick afterTick) {
    PlayBlockTicks(afterTick, [&](int32_t samples) { AdvanceChannels(samples); });
}

template <class AfterTick>
void SoundDriver::RenderBlock(AfterTick afterTick) {
    int32_t* cursor = mixBuffer.get();
    PlayBlockTicks(afterTick, [&](int32_t samples) { MixChannels(samples, cursor); });
    // Entries no tick reached are 0.
    ClearBlockFrom(cursor);
}

template <class OutputsOf>
void SoundDriver::RenderRecordedBlock(int32_t ticks, int32_t samplesPerTick, OutputsOf outputsOf) {
    int32_t* cursor = mixBuffer.get();
    for (int32_t t = 0; t < ticks; ++t) MixOutputs(outputsOf(t), samplesPerTick, cursor);
    ClearBlockFrom(cursor);
}
