// The sound of a capture: what the virtual device played, its dry start
// included, cut to exactly the picture's length, frames x rate / fps samples
// (rounded down, whole-number arithmetic). Time in which no device was open
// is silence. The device plays a frame's sound as the clock passes it, so
// the sound never runs ahead of the picture and nothing is held back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>

class SoundCut {
  public:
    using Sink = std::function<void(std::span<const int16_t>)>;

    SoundCut(uint32_t sampleRate, uint32_t fpsNumerator, uint32_t fpsDenominator,
             uint64_t lastFrame, Sink sink);

    uint64_t SamplesFor(uint64_t frames) const;
    // Samples the device played from sample `first` of the run on, in order.
    void Played(uint64_t first, std::span<const int16_t> samples);
    // The picture ends at `frames` after all: nothing later is kept.
    void EndAt(uint64_t frames) { limit_ = std::min(limit_, SamplesFor(frames)); }
    // The rest up to the end, as silence.
    void Finish() { Silence(limit_); }

  private:
    void Silence(uint64_t end);

    uint32_t rate_, fpsNumerator_, fpsDenominator_;
    uint64_t limit_;  // samples of the last frame
    uint64_t released_ = 0;
    Sink sink_;
};
