// The web host: each presented frame goes to the page as RGBA (the page
// scales it to the window); the program yields to the browser in Sleep, in
// message waits and after each present (paced by requestAnimationFrame);
// the threads it starts run as fibers on the page's one thread; wave-out
// plays through an AudioWorklet. Keys, buttons and page visibility arrive
// as window messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pixels/rgba_frame.h"
#include "platform/web/fiber_scheduler.h"
#include "platform/win32/host.h"

namespace platform {

// Tells the page the program has ended (it shows that instead).
void ShowProgramEnded();

class WebHost final : public Host {
  public:
    WebHost();
    ~WebHost() override;

    uint64_t NowMs() override;
    void Sleep(uint32_t ms) override;
    bool StartThread(std::function<void()> body) override;

    void PumpEvents() override;
    void EmptyPoll() override;
    void WaitForEvents(std::optional<uint64_t> deadlineMs) override;

    void ScreenSize(int& width, int& height) override;
    void WindowCreated(HWND window, const char* title, std::span<const uint8_t> icon) override;
    void WindowShown(HWND window) override;
    void WindowDestroyed(HWND window) override;
    void ShowCursor(bool visible) override;

    void Present(const Frame& frame) override;

    bool OpenAudio(WaveOutDevice& device) override;
    void CloseAudio(WaveOutDevice& device) override;

    // The Web Audio callback: takes up to `count` samples from the wave-out
    // queue into AudioSamples() (valid until the next call) and returns how
    // many it took.
    size_t TakeAudio(size_t count);
    const int16_t* AudioSamples() const { return audio_.data(); }

  private:
    // Runs due fibers and hands control to the browser until the next paint
    // or at most `limitMs`, whichever comes first (or `limitMs` alone).
    void Yield(double limitMs, bool untilPaint);

    double start_ = 0;
    FiberScheduler fibers_;
    HWND owner_ = nullptr;  // the window shown on the canvas
    std::string title_;
    bool presentedSinceEmptyPoll_ = true;
    RgbaFrame canvas_;  // the frame as the page has it
    WaveOutDevice* device_ = nullptr;
    std::vector<int16_t> audio_;
};

}  // namespace platform
