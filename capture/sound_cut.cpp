#include "capture/sound_cut.h"

#include <algorithm>

SoundCut::SoundCut(uint32_t sampleRate, uint32_t fpsNumerator, uint32_t fpsDenominator,
                   uint64_t lastFrame, Sink sink)
    : rate_(sampleRate),
      fpsNumerator_(fpsNumerator),
      fpsDenominator_(fpsDenominator),
      limit_(0),
      sink_(std::move(sink)) {
    limit_ = SamplesFor(lastFrame);
}

uint64_t SoundCut::SamplesFor(uint64_t frames) const {
    const unsigned __int128 product =
        static_cast<unsigned __int128>(frames) * rate_ * fpsDenominator_;
    return static_cast<uint64_t>(product / fpsNumerator_);
}

void SoundCut::Queued(std::span<const int16_t> samples) {
    const uint64_t wanted = std::min<uint64_t>(samples.size(), limit_ - received_);
    pending_.insert(pending_.end(), samples.begin(), samples.begin() + wanted);
    received_ += wanted;
}

void SoundCut::FramesDone(uint64_t frames) {
    const uint64_t due = std::min(SamplesFor(frames), limit_) - released_;
    const size_t now = static_cast<size_t>(std::min<uint64_t>(due, pending_.size()));
    if (now == 0) return;
    sink_(std::span(pending_.data(), now));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(now));
    released_ += now;
}

void SoundCut::Finish(uint64_t frames) {
    FramesDone(frames);
    const std::vector<int16_t> silence(4096, 0);
    for (uint64_t end = std::min(SamplesFor(frames), limit_); released_ < end;) {
        const size_t now = static_cast<size_t>(std::min<uint64_t>(end - released_, silence.size()));
        sink_(std::span(silence.data(), now));
        released_ += now;
    }
}
