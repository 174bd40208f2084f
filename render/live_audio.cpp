/*
 * Connects the wave-out device to the audio output of a plugin, one output at a time. The
 * constructor resolves the plugin's functions before installing itself as host; OpenAudio then
 * gives the plugin a callback that pulls samples out of the device's queue on the plugin's thread.
 */
#include "render/live_audio.h"

#include "encode/plugin.h"
#include "platform/win32/wave_out_device.h"
#include "platform/win32/window.h"

namespace {

template <typename F>
F* Entry(const char* function) {
    return PluginEntry<F>("quarn-play.so", function, "play");
}

// The plugin's callback: plain C on the device's thread.
size_t FillFromDevice(void* device, int16_t* samples, size_t count) noexcept {
    return static_cast<platform::WaveOutDevice*>(device)->Consume(samples, count);
}

}  // namespace

LiveAudio::LiveAudio()
    : open_(Entry<decltype(QuarnAudioOpen)>("QuarnAudioOpen")),
      samplesPlayed_(Entry<decltype(QuarnAudioSamplesPlayed)>("QuarnAudioSamplesPlayed")),
      close_(Entry<decltype(QuarnAudioClose)>("QuarnAudioClose")) {
    platform::InstallHost(this);
}

LiveAudio::~LiveAudio() {
    platform::InstallHost(nullptr);
    if (out_ != nullptr) close_(out_);
}

uint64_t LiveAudio::SamplesPlayed() const { return out_ != nullptr ? samplesPlayed_(out_) : 0; }

bool LiveAudio::OpenAudio(platform::WaveOutDevice& device) {
    // A second device is refused while one is open, which waveOutOpen reports as
    // MMSYSERR_NODRIVER.
    if (out_ != nullptr) return false;
    char error[256] = {};
    out_ =
        open_(static_cast<int>(device.SampleRate()), FillFromDevice, &device, error, sizeof error);
    if (out_ == nullptr) {
        failure_ = error;
        return false;
    }
    device_ = &device;
    return true;
}

void LiveAudio::CloseAudio(platform::WaveOutDevice& device) {
    if (&device != device_) return;
    // The plugin's callback holds the device's address, so the output closes here, before
    // waveOutClose deletes the device.
    close_(out_);
    out_ = nullptr;
    device_ = nullptr;
}

void LiveAudio::AudioWritten(const platform::WaveOutDevice&, const int16_t* samples, size_t count) {
    uint64_t full = 0;
    // Each comparison adds 0 or 1: the samples 32767, -32768 and 100 add 2.
    for (size_t i = 0; i < count; ++i) full += samples[i] == 32767 || samples[i] == -32768;
    if (full > 0) fullScale_.fetch_add(full, std::memory_order_relaxed);
}
