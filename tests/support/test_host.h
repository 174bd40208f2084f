// The host the tests install: a clock the test moves (or, for code whose
// threads really sleep, the steady clock), records of what the core handed
// over, and display steps and an audio device that can be made to fail.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/win32/host.h"

class TestHost : public platform::Host {
  public:
    enum class Clock {
        test,    // `now`, moved by the test, Sleep and WaitForEvents
        steady,  // real time: Sleep sleeps, WaitForEvents returns at once
    };
    explicit TestHost(Clock clock = Clock::test);
    ~TestHost() override;

    uint64_t NowMs() override;
    void Sleep(uint32_t ms) override;
    void WaitForEvents(std::optional<uint64_t> deadline) override;
    void ScreenSize(int& width, int& height) override;
    void ShowCursor(bool visible) override { cursorShown.push_back(visible); }
    bool ShowMessageBox(const char* text, const char* caption) override;
    HRESULT StartDisplayStep(platform::DisplayStep step, HWND) override;
    platform::PixelMasks DisplayMasks() override { return masks; }
    size_t SurfacePitchPadding() override { return pitchPadding; }
    // Kept with the rows back to back.
    void Present(const platform::Frame& frame) override;
    bool OpenAudio(platform::WaveOutDevice& opened) override;
    void CloseAudio(platform::WaveOutDevice&) override { device = nullptr; }
    void AudioWritten(const platform::WaveOutDevice&, const int16_t* samples,
                      size_t count) override;

    // Every buffer queued on the device so far; any thread.
    std::vector<std::vector<int16_t>> Written();
    size_t WrittenCount();

    uint64_t now = 0;
    platform::PixelMasks masks = platform::rgb565Masks;
    size_t pitchPadding = 0;  // bytes, for surfaces made from now on
    platform::DisplayStep failingStep{};
    HRESULT failure = DD_OK;
    bool audio = true;  // false: no audio device

    std::vector<std::vector<uint16_t>> frames;
    std::vector<std::string> boxes;  // "caption|text"
    std::vector<bool> cursorShown;
    std::atomic<int> sleeps{0};
    std::atomic<platform::WaveOutDevice*> device{nullptr};

  private:
    Clock clock_;
    std::mutex writtenMutex_;
    std::vector<std::vector<int16_t>> written_;
};
