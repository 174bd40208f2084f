// The wave-out queue between the program (writes buffers) and the host's
// device side (plays them). Thread-safe; the host may consume from its
// own audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/win32/wave_out_types.h"

namespace platform {

// Samples in a buffer (mono 16-bit PCM).
// The sample rates waveOutOpen takes.
inline constexpr uint32_t minDeviceRate = 1000, maxDeviceRate = 192000;

inline size_t SampleCount(const WAVEHDR& header) { return header.dwBufferLength / sizeof(int16_t); }

class WaveOutDevice {
  public:
    explicit WaveOutDevice(uint32_t sampleRate) : sampleRate_(sampleRate) {}

    uint32_t SampleRate() const { return sampleRate_; }

    // Device side. Plays up to `count` samples of the queued buffers, in
    // queue order, into `out` (may be null) scaled by the volume, marks
    // each buffer done once its last sample is taken, and fills the rest of
    // `out` with silence. Returns the samples taken from buffers; none while
    // paused.
    size_t Consume(int16_t* out, size_t count);

    // Program side.
    MMRESULT Write(WAVEHDR* header);
    // Marks every queued buffer done at once and empties the queue.
    void Reset();
    void SetPaused(bool paused);
    void SetVolume(DWORD volume);
    bool Idle();

  private:
    uint32_t sampleRate_;
    std::mutex mutex_;
    std::deque<WAVEHDR*> queue_;
    size_t playedInFront_ = 0;  // samples of queue_.front() already taken
    bool paused_ = false;
    uint32_t volume_ = 0xFFFF;  // 0..0xFFFF
};

}  // namespace platform
