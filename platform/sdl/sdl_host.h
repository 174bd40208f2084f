// The SDL host: a full-screen desktop window showing the frame scaled with
// its aspect kept (nearest neighbour, whole factors where they fit),
// presented with vsync (or paced to the refresh rate where the driver has
// none); input and focus as window messages; wave-out
// through an SDL audio device. No display: the first display step fails.
// No audio device: waveOutOpen fails.
#pragma once

#include <SDL.h>

#include <chrono>

#include "platform/win32/host.h"

namespace platform {

// Where a frame goes on an output: the largest area of the frame's aspect
// that fits, a whole multiple of the frame wherever one fits, centred.
SDL_Rect FitFrame(int outputWidth, int outputHeight, int frameWidth, int frameHeight);

class SdlHost final : public Host {
  public:
    SdlHost();
    ~SdlHost() override;

    uint64_t NowMs() override;
    void Sleep(uint32_t ms) override;
    void PumpEvents() override;
    void WaitForEvents(std::optional<uint64_t> deadlineMs) override;

    void ScreenSize(int& width, int& height) override;
    void WindowCreated(HWND window, const char* title, std::span<const uint8_t> icon) override;
    void WindowShown(HWND window) override;
    void WindowDestroyed(HWND window) override;
    void ShowCursor(bool visible) override;
    bool ShowMessageBox(const char* text, const char* caption) override;
    void Beep(UINT type) override;

    HRESULT StartDisplayStep(DisplayStep step, HWND window) override;
    void Present(const Frame& frame) override;
    void CloseDisplay() override;

    bool OpenAudio(WaveOutDevice& device) override;
    void CloseAudio(WaveOutDevice& device) override;

  private:
    static void FillAudio(void* host, Uint8* stream, int bytes);
    void Translate(const SDL_Event& event);
    void CloseAudioDevice();
    void StartPacing();
    void WaitForRefresh();

    bool video_ = false;
    Uint64 start_ = 0;
    HWND owner_ = nullptr;  // the window shown in window_
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    // Without vsync from the driver, presents are paced to the refresh rate.
    bool paced_ = false;
    std::chrono::steady_clock::duration refreshPeriod_{};
    std::chrono::steady_clock::time_point nextRefresh_{};
    bool audioSystem_ = false;
    SDL_AudioDeviceID audio_ = 0;
    WaveOutDevice* device_ = nullptr;  // read by the audio callback
};

}  // namespace platform
