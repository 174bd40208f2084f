/*
 * Turns blocks of played samples into one gapless stream for the sink, with released_ counting
 * what has gone out and limit_ capping it. Gaps are filled with silence before the samples that
 * follow them.
 */
#include "capture/sound_cut.h"

#include <algorithm>
#include <array>

SoundCut::SoundCut(uint32_t sampleRate, uint32_t fpsNumerator, uint32_t fpsDenominator,
                   uint64_t lastFrame, Sink sink)
    : rate_(sampleRate),
      fpsNumerator_(fpsNumerator),
      fpsDenominator_(fpsDenominator),
      limit_(SamplesFor(lastFrame)),
      sink_(std::move(sink)) {}

uint64_t SoundCut::SamplesFor(uint64_t frames) const {
    // Multiplying before dividing keeps the fraction: 1001 frames at 60/1 and 44100 Hz give 735735
    // samples.
    const unsigned __int128 product =
        static_cast<unsigned __int128>(frames) * rate_ * fpsDenominator_;
    return static_cast<uint64_t>(product / fpsNumerator_);
}

void SoundCut::Played(uint64_t first, std::span<const int16_t> samples) {
    Silence(std::min(first, limit_));
    const uint64_t end = std::min(first + samples.size(), limit_);
    if (end <= released_) return;
    // Samples before released_ have already gone out, so an overlapping block loses its head.
    sink_(samples.subspan(static_cast<size_t>(released_ - first),
                          static_cast<size_t>(end - released_)));
    released_ = end;
}

void SoundCut::Silence(uint64_t end) {
    static constexpr std::array<int16_t, 4096> silence{};
    while (released_ < end) {
        const auto now = static_cast<size_t>(std::min<uint64_t>(end - released_, silence.size()));
        sink_(std::span(silence.data(), now));
        released_ += now;
    }
}
