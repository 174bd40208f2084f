// The sound of a capture: what the intro queued on its device, held back
// until the picture has caught up with it and cut to exactly the picture's
// length, frames x rate / fps samples (rounded down, whole-number arithmetic).
// What the device had not been given by then is the silence a device plays
// when it runs dry. Held back is at most what the intro queues ahead.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class SoundCut {
  public:
    using Sink = std::function<void(std::span<const int16_t>)>;

    SoundCut(uint32_t sampleRate, uint32_t fpsNumerator, uint32_t fpsDenominator,
             uint64_t lastFrame, Sink sink);

    uint64_t SamplesFor(uint64_t frames) const;
    void Queued(std::span<const int16_t> samples);
    void FramesDone(uint64_t frames);  // hands on the sound up to the end of that frame
    void Finish(uint64_t frames);      // the rest up to that frame, padded with silence

  private:
    uint32_t rate_, fpsNumerator_, fpsDenominator_;
    uint64_t limit_;         // samples of the last frame asked for
    uint64_t received_ = 0;  // kept of what was queued
    uint64_t released_ = 0;
    std::vector<int16_t> pending_;
    Sink sink_;
};
