// What the core asks of a host (SDL window and audio, or the headless
// virtual machine); the calls a host makes into the core are in window.h.
// One host is installed at a time; without one, a basic host runs the core
// on the steady clock with no display and no audio device.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/win32/types.h"

namespace platform {

class WaveOutDevice;

struct PixelMasks {
    uint32_t red, green, blue;
};
inline constexpr PixelMasks rgb565Masks{0xF800, 0x07E0, 0x001F};
inline constexpr PixelMasks rgb555Masks{0x7C00, 0x03E0, 0x001F};

// The display start-up steps in the order a program takes them.
enum class DisplayStep { create = 1, cooperativeLevel, displayMode, primarySurface, backBuffer };

struct Frame {
    const uint16_t* pixels;  // width pixels a row, rows `pitch` pixels apart
    int width, height;
    PixelMasks masks;
    int pitch;
};

class Host {
  public:
    virtual ~Host() = default;

    // Milliseconds since the host started; timers run by it.
    virtual uint64_t NowMs() = 0;
    // Any thread: returns after `ms` milliseconds of host time.
    virtual void Sleep(uint32_t ms) = 0;
    // Starts `body` on a new thread; false when none could be made.
    virtual bool StartThread(std::function<void()> body);

    // Main thread, at every message check: hand pending input to the core
    // (PostInput, SendActivation, ... in window.h).
    virtual void PumpEvents() {}
    // Main thread, a message check that found nothing to return or send.
    virtual void EmptyPoll() {}
    // Main thread: nothing to take, wait for input or until `deadlineMs`
    // (no deadline: no timer is running).
    virtual void WaitForEvents(std::optional<uint64_t> deadlineMs) = 0;

    virtual void ScreenSize(int& width, int& height) = 0;
    // `icon`: the bytes of the class icon's resource (an .ico file), or none.
    virtual void WindowCreated(HWND, const char* /*title*/, std::span<const uint8_t> /*icon*/) {}
    virtual void WindowShown(HWND) {}
    virtual void WindowDestroyed(HWND) {}
    virtual void ShowCursor(bool /*visible*/) {}
    // False when no box could be shown.
    virtual bool ShowMessageBox(const char* /*text*/, const char* /*caption*/) { return false; }
    virtual void Beep(UINT /*type*/) {}

    // DD_OK, or the failure that ends that step.
    virtual HRESULT StartDisplayStep(DisplayStep, HWND) { return S_OK; }
    virtual PixelMasks DisplayMasks() { return rgb565Masks; }
    // Bytes added to every surface row beyond width * 2 (even), as drivers
    // that align their rows do; the lock reports the padded pitch.
    virtual size_t SurfacePitchPadding() { return 0; }
    // The frame's pixels stay as shown until the next Present or
    // ScreenChanging, so a host may keep the pointer rather than a copy.
    virtual void Present(const Frame&) {}
    // The last presented pixels are about to change or go away without a
    // present (the primary locked, or released).
    virtual void ScreenChanging() {}
    virtual void CloseDisplay() {}

    // False: no audio device.
    virtual bool OpenAudio(WaveOutDevice&) { return false; }
    virtual void CloseAudio(WaveOutDevice&) {}
    // A buffer queued on the device, as the program wrote it.
    virtual void AudioWritten(const WaveOutDevice&, const int16_t* /*samples*/, size_t /*count*/) {}
};

// Real time from its making, no screen of its own (640 × 480 for the
// program's asking), no audio device: the basic host, and the base of a
// host that adds only a device.
class RealTimeHost : public Host {
  public:
    uint64_t NowMs() override;
    void Sleep(uint32_t ms) override;
    void WaitForEvents(std::optional<uint64_t> deadlineMs) override;
    void ScreenSize(int& width, int& height) override;

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The installed host, or the basic one (see InstallHost in window.h).
Host& CurrentHost();

}  // namespace platform
