/*
 * Keeps a queue of pointers to the program's buffers, which the device side drains sample by
 * sample. One mutex guards the queue, the position in its front buffer, the pause state and the
 * volume. The program learns of progress through the header flags, so a header and its data must
 * stay in place until WHDR_DONE is set.
 */
#include "platform/win32/wave_out_device.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {
namespace {

std::atomic_ref<DWORD> Flags(WAVEHDR& header) { return std::atomic_ref<DWORD>(header.dwFlags); }

// In-queue is cleared before done is set, so a program that sees WHDR_DONE can write or unprepare
// the header at once.
void FinishBuffer(WAVEHDR& header) {
    Flags(header).fetch_and(~DWORD{WHDR_INQUEUE});
    Flags(header).fetch_or(WHDR_DONE);
}

// 0xFFFF leaves a sample unchanged; 10000 at 0x8000 gives 5000. Even -32768 * 0xFFFF fits in 32
// bits.
int16_t Scaled(int16_t sample, uint32_t volume) {
    return static_cast<int16_t>(int32_t{sample} * static_cast<int32_t>(volume) / 0xFFFF);
}

}  // namespace

size_t WaveOutDevice::Consume(int16_t* out, size_t count) {
    std::lock_guard lock(mutex_);
    size_t taken = 0;
    while (!paused_ && taken < count && !queue_.empty()) {
        WAVEHDR& front = *queue_.front();
        const size_t available = SampleCount(front) - playedInFront_;
        // With a count of 512 and buffers of 300 and 400 samples, the steps are 300 and 212, and
        // the second buffer stays in front with 212 played.
        const size_t step = std::min(available, count - taken);
        if (out != nullptr) {
            for (size_t i = 0; i < step; ++i) {
                int16_t sample;
                // lpData is a byte pointer with no promised alignment, hence the copy.
                std::memcpy(&sample, front.lpData + (playedInFront_ + i) * sizeof sample,
                            sizeof sample);
                out[taken + i] = Scaled(sample, volume_);
            }
        }
        taken += step;
        playedInFront_ += step;
        if (playedInFront_ == SampleCount(front)) {
            queue_.pop_front();
            playedInFront_ = 0;
            FinishBuffer(front);
        }
    }
    if (out != nullptr) std::fill(out + taken, out + count, int16_t{0});
    return taken;
}

MMRESULT WaveOutDevice::Write(WAVEHDR* header) {
    std::lock_guard lock(mutex_);
    Flags(*header).fetch_and(~DWORD{WHDR_DONE});
    if (SampleCount(*header) == 0) {  // nothing to play: done at once
        FinishBuffer(*header);
        return MMSYSERR_NOERROR;
    }
    // Set under the lock, before Consume can reach the header and clear it again.
    Flags(*header).fetch_or(WHDR_INQUEUE);
    queue_.push_back(header);
    return MMSYSERR_NOERROR;
}

void WaveOutDevice::Reset() {
    std::lock_guard lock(mutex_);
    for (WAVEHDR* header : queue_) FinishBuffer(*header);
    queue_.clear();
    playedInFront_ = 0;
}

void WaveOutDevice::SetPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

void WaveOutDevice::SetVolume(DWORD volume) {
    std::lock_guard lock(mutex_);
    volume_ = volume & 0xFFFF;
}

bool WaveOutDevice::Idle() {
    std::lock_guard lock(mutex_);
    return queue_.empty();
}

}  // namespace platform
