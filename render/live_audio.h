// The host play installs: real time, no screen, and the audio device of
// quarn-play.so (render/play_plugin.h), which pulls the wave-out driver's
// queued buffers. The plugin is loaded on the first LiveAudio.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/win32/host.h"
#include "render/play_plugin.h"

class LiveAudio final : public platform::RealTimeHost {
  public:
    // Installs itself; QuarnError when the plugin is missing.
    LiveAudio();
    ~LiveAudio() override;
    LiveAudio(const LiveAudio&) = delete;
    LiveAudio& operator=(const LiveAudio&) = delete;

    // Samples the device has taken from queued buffers since it opened
    // (silence while paused or starved not counted); any thread.
    uint64_t SamplesPlayed() const;
    // Why the device did not open, once OpenAudio has failed.
    const std::string& OpenFailure() const { return failure_; }
    // Samples the program wrote at full scale, the mark of a gain that
    // clips; any thread.
    uint64_t FullScaleSamples() const { return fullScale_.load(std::memory_order_relaxed); }

    bool OpenAudio(platform::WaveOutDevice& device) override;
    void CloseAudio(platform::WaveOutDevice& device) override;
    void AudioWritten(const platform::WaveOutDevice& device, const int16_t* samples,
                      size_t count) override;

  private:
    decltype(&QuarnAudioOpen) open_;
    decltype(&QuarnAudioSamplesPlayed) samplesPlayed_;
    decltype(&QuarnAudioClose) close_;
    QuarnAudioOut* out_ = nullptr;
    const platform::WaveOutDevice* device_ = nullptr;
    std::string failure_;
    std::atomic<uint64_t> fullScale_{0};
};
