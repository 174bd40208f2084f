// The headless host: runs a program with no window and no sound card on a
// virtual clock, and hands what it shows and plays to the caller.
//
// Time. The clock counts frames: every presented frame (a blit to the
// primary surface) ends one, and so does a message check that finds the
// queue empty when nothing was presented since the previous empty check (a
// pass of a main loop that renders nothing, e.g. while inactive). At frame
// f the clock reads f * fpsDenominator / fpsNumerator seconds, exactly.
// Timers, Sleep and the wave-out device follow it: the device has played
// floor(t * sampleRate) samples at time t, computed from t, not summed.
// Sleep on the main thread moves the clock itself; a thread the program
// started runs only while the main thread waits for it to sleep again, so
// runs are identical from run to run.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/api.h"

namespace platform {

enum class HeadlessPixelLayout { rgb565, rgb555 };

struct HeadlessFrame {
    uint64_t number;         // 1 for the first presented frame
    uint64_t clockFrame;     // frames the clock had counted before this one
    const uint16_t* pixels;  // width * height, rows back to back
    int width, height;
};

// Delivered at the first message check once the clock has counted `frame`
// frames: WM_ACTIVATEAPP is sent (wParam: active or not), everything else is
// posted to the active window as input.
struct ScriptedMessage {
    uint64_t frame;
    UINT message;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct HeadlessConfig {
    uint32_t fpsNumerator = 60;  // frames per second = numerator / denominator
    uint32_t fpsDenominator = 1;
    HeadlessPixelLayout pixelLayout = HeadlessPixelLayout::rgb565;
    std::vector<ScriptedMessage> script;  // in any order
    // 1..5: that display start-up step (DirectDrawCreate, SetCooperativeLevel,
    // SetDisplayMode, the primary, its back buffer) fails with failResult.
    int failDisplayStep = 0;
    HRESULT failResult = DDERR_GENERIC;
    bool audioDevice = true;  // false: waveOutOpen finds no device
    // Bytes added to every surface row (even), as some drivers do; frames
    // reach onFrame without it.
    size_t pitchPadding = 0;
    // Called on the main thread after each presented frame.
    std::function<void(const HeadlessFrame&)> onFrame;
    // Called on the main thread at the end of every frame of virtual time
    // with the screen as the last present left it (black before the first):
    // number is the clock frame just ended, clockFrame the one before it.
    std::function<void(const HeadlessFrame&)> onClockFrame;
    // Every buffer queued on the wave-out device, as written, in order
    // (called on the thread that wrote it).
    std::function<void(std::span<const int16_t> samples, uint32_t sampleRate)> onAudio;
    // What the device plays as the clock moves on, in pieces, on the main
    // thread: `first` is the piece's first sample counted from the start of
    // the run (at the device's rate), so that the time before the device was
    // opened is a gap; where its queue ran dry the piece holds silence.
    std::function<void(uint64_t first, std::span<const int16_t> samples, uint32_t sampleRate)>
        onPlayed;
};

struct HeadlessResult {
    int exitCode = 0;
    uint64_t presentedFrames = 0;
    uint64_t clockFrames = 0;
    std::vector<std::string> messageBoxes;  // "caption: text" of each box shown
    std::vector<UINT> beeps;                // MessageBeep types, in order
    bool cursorHidden = false;              // at the end of the run
    size_t threadsLeftAsleep = 0;           // threads the program never ended
};

using ProgramEntry = int(WINAPI*)(HINSTANCE, HINSTANCE, LPSTR, int);

// Runs `entry` as WinMain (the program's own by default) on the calling
// thread, with a fresh window manager, and returns once it has returned.
HeadlessResult RunHeadless(const HeadlessConfig& config, ProgramEntry entry);
HeadlessResult RunHeadless(const HeadlessConfig& config);

}  // namespace platform
