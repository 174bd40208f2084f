// The SDL host on SDL's dummy video and disk audio drivers, and with no
// display and no audio device at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdl/sdl_host.h"
#include "platform/sdl/window_icon.h"
#include "platform/win32/window.h"
#include "tests/support/files.h"
#include "tiny_program.h"

namespace {

struct SdlRun {
    int exitCode;
    std::string errors;
    bool displayFailed;
};

SdlRun RunOnSdl(TinyProgram& tiny) {
    program = &tiny;
    testing::internal::CaptureStderr();
    int exitCode = 0;
    bool displayFailed = false;
    {
        platform::SdlHost host;
        platform::InstallHost(&host);
        exitCode =
            TinyMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
        platform::InstallHost(nullptr);
        displayFailed = host.DisplayFailed();
    }
    return SdlRun{exitCode, testing::internal::GetCapturedStderr(), displayFailed};
}

void PressEscape() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&event);
}

TEST(SdlHost, PresentsFramesPlaysTheQueueAndEndsOnEscape) {
    // Other builds may run this test at the same time.
    const std::string audioFile =
        testing::TempDir() + "quarn_sdl_host_audio_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
    TinyProgram tiny;
    // Escape once the device has played the first four blocks (the feeder
    // has refilled their buffers), or after 10 s if it never does.
    tiny.afterFrame = [&](uint16_t frame) {
        if (tiny.nextBlock.load() >= int(bufferCount + 4) || frame == 600) PressEscape();
        SDL_Delay(1);
    };
    const SdlRun run = RunOnSdl(tiny);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GT(tiny.presented, 0);
    EXPECT_EQ(tiny.stopRequest.load(), 0);

    const std::vector<uint8_t> bytes = ReadFile(audioFile);
    std::vector<int16_t> played(bytes.size() / 2);
    std::memcpy(played.data(), bytes.data(), played.size() * 2);

    // What the device played: block b holds the value b, so block 0 looks
    // like silence, and silence also fills the gaps when the feeder falls
    // behind. Without it, blocks 1, 2, 3 must follow whole and in order.
    std::vector<int16_t> sound;
    std::copy_if(played.begin(), played.end(), std::back_inserter(sound),
                 [](int16_t v) { return v != 0; });
    ASSERT_GE(sound.size(), 3 * blockSamples);
    for (size_t i = 0; i < 3 * blockSamples; ++i)
        ASSERT_EQ(sound[i], int16_t(i / blockSamples + 1)) << i;
    std::remove(audioFile.c_str());
}

std::vector<std::pair<UINT, WPARAM>> received;

LRESULT CALLBACK Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_SETCURSOR) received.emplace_back(message, wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// The messages a window of the host gets for `events`, with `options`.
std::vector<std::pair<UINT, WPARAM>> Delivered(const std::vector<SDL_Event>& events,
                                               const platform::DesktopOptions& options) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::SdlHost host(options);
    platform::InstallHost(&host);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = Recording;
    windowClass.lpszClassName = "input";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "input", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    ShowWindow(window, SW_SHOWDEFAULT);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // whatever showing the window brought
    received.clear();
    for (SDL_Event event : events) SDL_PushEvent(&event);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    MSG message;
    while (IsWindow(window) && PeekMessageA(&message, window, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    platform::InstallHost(nullptr);
    return received;
}

SDL_Event Key(SDL_Keycode code, Uint16 mod = KMOD_NONE) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = code;
    key.key.keysym.mod = mod;
    return key;
}

SDL_Event Button(Uint32 type) {
    SDL_Event button{};
    button.type = type;
    button.button.button = SDL_BUTTON_LEFT;
    return button;
}

SDL_Event FocusLost() {
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return focus;
}

TEST(SdlHost, InputAndFocusArriveAsWindowMessages) {
    // F1 has no virtual key of ours; F10, F11, F12, Print and Alt+Enter are
    // the host's.
    const std::vector<SDL_Event> events{Key(SDLK_q),
                                        Key(SDLK_F1),
                                        Key(SDLK_F10),
                                        Key(SDLK_F11),
                                        Key(SDLK_F11),
                                        Key(SDLK_F12),
                                        Key(SDLK_PRINTSCREEN),
                                        Key(SDLK_RETURN, KMOD_LALT),
                                        Button(SDL_MOUSEBUTTONDOWN),
                                        Button(SDL_MOUSEBUTTONUP),
                                        FocusLost()};
    // Focus is sent inside the message check; input is posted behind.
    const std::vector<std::pair<UINT, WPARAM>> expected{
        {WM_ACTIVATEAPP, FALSE}, {WM_KEYDOWN, 'Q'}, {WM_LBUTTONDOWN, 0},
        {WM_LBUTTONUP, 0},       {WM_CLOSE, 0},     {WM_DESTROY, 0},
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(Delivered(events, {}), expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quarn: filter bilinear\n")
        << "F10 went on from sharp; F12 had no frame to save";

    // --keep-running: the picture goes on, so no deactivation is sent.
    platform::DesktopOptions keepRunning;
    keepRunning.keepRunning = true;
    const std::vector<std::pair<UINT, WPARAM>> running{
        {WM_KEYDOWN, 'Q'}, {WM_CLOSE, 0}, {WM_DESTROY, 0}};
    EXPECT_EQ(Delivered({FocusLost(), Key(SDLK_q)}, keepRunning), running);
}

TEST(SdlHost, WithoutADisplayTheFirstDisplayStepFailsAndTheMessageGoesToStderr) {
    // X asked for by name with no server; and no driver named, where SDL
    // would fall back to its invisible offscreen driver.
    for (const char* driver : {"x11", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(driver != nullptr ? driver : "no driver named");
        if (driver != nullptr) {
            setenv("SDL_VIDEODRIVER", driver, 1);
        } else {
            unsetenv("SDL_VIDEODRIVER");
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_RUNTIME_DIR");  // Wayland's client library complains of it
        setenv("SDL_AUDIODRIVER", "none", 1);
        TinyProgram tiny;
        const SdlRun run = RunOnSdl(tiny);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.displayFailed);
        // Nothing of SDL's own probing.
        EXPECT_EQ(run.errors, "ERROR: Direct Draw Init Failed (88760208)\n");
        EXPECT_EQ(tiny.presented, 0);
    }
}

TEST(SdlHost, WithoutAnAudioDeviceTheProgramRunsSilent) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "none", 1);
    TinyProgram tiny;
    tiny.afterFrame = [](uint16_t frame) {
        if (frame == 5) PressEscape();
    };
    const SdlRun run = RunOnSdl(tiny);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.displayFailed);
    EXPECT_EQ(tiny.device, nullptr);
    EXPECT_GE(tiny.presented, 5);
}

}  // namespace
