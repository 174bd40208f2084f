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
};

SdlRun RunOnSdl(TinyProgram& tiny) {
    program = &tiny;
    testing::internal::CaptureStderr();
    int exitCode = 0;
    {
        platform::SdlHost host;
        platform::InstallHost(&host);
        exitCode =
            TinyMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
        platform::InstallHost(nullptr);
    }
    return SdlRun{exitCode, testing::internal::GetCapturedStderr()};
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

TEST(SdlHost, InputAndFocusArriveAsWindowMessages) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::SdlHost host;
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

    auto push = [](SDL_Event event) { SDL_PushEvent(&event); };
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_q;
    push(key);
    key.key.keysym.sym = SDLK_F1;  // no virtual key of ours: dropped
    push(key);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    push(button);
    button.type = SDL_MOUSEBUTTONUP;
    push(button);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(focus);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);

    MSG message;
    while (IsWindow(window) && PeekMessageA(&message, window, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    platform::InstallHost(nullptr);
    // Focus is sent inside the message check; input is posted behind.
    const std::vector<std::pair<UINT, WPARAM>> expected{
        {WM_ACTIVATEAPP, FALSE}, {WM_KEYDOWN, 'Q'}, {WM_LBUTTONDOWN, 0},
        {WM_LBUTTONUP, 0},       {WM_CLOSE, 0},     {WM_DESTROY, 0},
    };
    EXPECT_EQ(received, expected);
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
        setenv("SDL_AUDIODRIVER", "none", 1);
        TinyProgram tiny;
        const SdlRun run = RunOnSdl(tiny);
        EXPECT_EQ(run.exitCode, 0);
        // SDL's own probing may say something first.
        EXPECT_TRUE(run.errors.ends_with("\nERROR: Direct Draw Init Failed (88760208)\n") ||
                    run.errors == "ERROR: Direct Draw Init Failed (88760208)\n")
            << run.errors;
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
    EXPECT_EQ(tiny.device, nullptr);
    EXPECT_GE(tiny.presented, 5);
}

}  // namespace
