// The SDL host: a full-screen window (borderless at the desktop's size, or
// exclusive at 640x480) or a window of whole factors of the frame
// (DesktopOptions; F11 or Alt+Enter switches), the frame placed as the
// options say (presentation.h) and drawn through the picture filters' shaders
// on GL (gl_presenter.h), or with SDL's renderer where no GL context comes
// up; presented with vsync (or paced to the refresh rate where the driver
// has none or vsync is off); input and focus as window messages, F10 (the
// next filter) and F12 or Print (a screenshot) kept for itself; wave-out
// through an SDL audio device. No display: the first display step fails.
// No audio device, or muted: waveOutOpen fails. What SDL and the libraries
// under it print while probing for a display or a sound device is not
// shown; the host's own notices go to stderr, one line each.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/gl_presenter.h"
#include "platform/sdl/options.h"
#include "platform/sdl/presentation.h"
#include "platform/win32/host.h"

namespace platform {

class SdlHost final : public Host {
  public:
    explicit SdlHost(const DesktopOptions& options = {});
    ~SdlHost() override;

    // 0 without video.
    int DisplayCount() const;
    // The display the window goes on, when the options' one is not there.
    void UseDisplay(int display) { options_.display = display; }
    // A display step failed: the program could not show anything.
    bool DisplayFailed() const { return displayFailed_; }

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
    // Samples the audio device has taken from queued buffers since it was
    // opened (silence it played while the queue ran dry not counted); any
    // thread.
    uint64_t SamplesPlayed() const { return samplesPlayed_.load(std::memory_order_relaxed); }

  private:
    static void FillAudio(void* host, Uint8* stream, int bytes);
    void Translate(const SDL_Event& event);
    void CloseAudioDevice();
    void StartPacing();
    void WaitForRefresh();
    bool HostKey(const SDL_KeyboardEvent& key);
    void ToggleFullScreen();
    void EnterFullScreen();
    void NextFilter();
    void TakeScreenshot();
    void Notice(const std::string& text);
    SDL_Rect ScreenArea();
    SDL_Rect WindowArea();
    HRESULT StartPresenting();
    Filter FilterFor(const SDL_Rect& area);
    void Keep(const Frame& frame);
    void RenderWithSdl(const Frame& frame, const Placement& placement, Filter filter);
    bool Prescale(const Placement& placement, const Frame& frame);

    DesktopOptions options_;
    bool video_ = false;
    Uint64 start_ = 0;
    HWND owner_ = nullptr;  // the window shown in window_
    SDL_Window* window_ = nullptr;
    std::string title_;
    bool displayFailed_ = false;
    std::string noGl_;  // why the window was made without GL
    std::unique_ptr<GlPresenter> gl_;
    // Without GL: SDL's renderer.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    // The frame blown up nearest neighbour, for the filtered last step.
    SDL_Texture* prescaled_ = nullptr;
    int prescaledWidth_ = 0, prescaledHeight_ = 0;
    // Without vsync from the driver, presents are paced to the refresh rate.
    bool paced_ = false;
    bool filterOnGpu_ = false;
    // The last frame presented, for screenshots.
    std::vector<uint16_t> shown_;
    int shownWidth_ = 0, shownHeight_ = 0;
    // Notices already given, so each is said once.
    std::vector<std::string> said_;
    // The crt notice is due on every small present: asked once, not per frame.
    bool crtTooSmallSaid_ = false;
    std::chrono::steady_clock::duration refreshPeriod_{};
    std::chrono::steady_clock::time_point nextRefresh_{};
    bool audioSystem_ = false;
    SDL_AudioDeviceID audio_ = 0;
    WaveOutDevice* device_ = nullptr;  // read by the audio callback
    std::atomic<uint64_t> samplesPlayed_{0};
};

}  // namespace platform
