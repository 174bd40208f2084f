// A small WinMain-style program for running a host: a window, the display
// start-up with its failure message, a main loop that handles one message
// per pass and presents a frame while active, a one-shot timer, and a
// feeder thread that keeps wave-out buffers queued until told to stop.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <vector>

#include "platform/api.h"

constexpr size_t blockSamples = 441;
constexpr size_t bufferCount = 4;

struct TinyProgram {
    // Set by the test before a run.
    size_t longBufferSamples = 0;  // instead of the feeder: one buffer this long
    std::function<void(uint16_t frame)> afterFrame;

    HWND window = nullptr;
    bool active = false;
    LPDIRECTDRAW directDraw = nullptr;
    LPDIRECTDRAWSURFACE primary = nullptr, back = nullptr;
    uint16_t presented = 0;
    std::vector<uint16_t> timerAtFrame;
    uint16_t longBufferDoneAtFrame = 0;

    HWAVEOUT device = nullptr;
    std::array<WAVEHDR, bufferCount> headers{};
    std::vector<int16_t> samples;
    std::atomic<int> nextBlock{0};  // read by tests while the feeder runs
    std::atomic<int> stopRequest{0};
    std::atomic<bool> feederRunning{false};
};
// The five display steps as a program takes them: the DirectDraw object,
// exclusive mode, 640x480x16, the primary with one back buffer, the back
// buffer. Returns DD_OK or the first failure.
HRESULT StartDisplay(HWND window, LPDIRECTDRAW* directDraw, LPDIRECTDRAWSURFACE* primary,
                     LPDIRECTDRAWSURFACE* back);

// The program being run; TinyMain works on it.
extern TinyProgram* program;

int WINAPI TinyMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand);
