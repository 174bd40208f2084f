// A small WinMain-style program, run on the headless host: a window, the
// display start-up with its failure message, a main loop that handles one
// message per pass and presents a frame while active, a one-shot timer, and
// a feeder thread that keeps wave-out buffers queued until told to stop.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/api.h"
#include "platform/headless/headless_host.h"

namespace {

constexpr size_t blockSamples = 441;
constexpr size_t bufferCount = 4;

struct TinyProgram {
    // Set by the test before a run.
    bool feeder = true;
    size_t longBufferSamples = 0;  // instead of the feeder: one buffer this long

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
    int16_t nextBlock = 0;
    std::atomic<int> stopRequest{0};
    std::atomic<bool> feederRunning{false};
};
TinyProgram* program = nullptr;

bool Done(WAVEHDR& header) { return (std::atomic_ref<DWORD>(header.dwFlags).load() & WHDR_DONE) != 0; }

void Queue(size_t i, size_t length) {
    WAVEHDR& header = program->headers[i];
    header.lpData = reinterpret_cast<LPSTR>(program->samples.data() + i * blockSamples);
    header.dwBufferLength = static_cast<DWORD>(length * sizeof(int16_t));
    std::atomic_ref<DWORD>(header.dwFlags).store(0);
    waveOutPrepareHeader(program->device, &header, sizeof header);
    waveOutWrite(program->device, &header, sizeof header);
}

DWORD WINAPI Feeder(LPVOID) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    while (program->stopRequest.load() == 0) {
        for (size_t i = 0; i < bufferCount; ++i) {
            if (!Done(program->headers[i])) continue;
            waveOutUnprepareHeader(program->device, &program->headers[i], sizeof(WAVEHDR));
            std::fill_n(program->samples.begin() + std::ptrdiff_t(i * blockSamples), blockSamples, program->nextBlock++);
            Queue(i, blockSamples);
        }
        Sleep(40);
    }
    program->stopRequest.store(0);
    return 0;
}

void StopFeeder() {
    if (!program->feederRunning) return;
    program->stopRequest.store(1);
    while (program->stopRequest.load() == 1) Sleep(20);
    program->feederRunning = false;
}

void ReleaseDisplay() {
    if (program->back != nullptr) program->back->Release();
    if (program->primary != nullptr) program->primary->Release();
    if (program->directDraw != nullptr) program->directDraw->Release();
    program->back = program->primary = nullptr;
    program->directDraw = nullptr;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATEAPP:
            program->active = wParam != 0;
            return 0;
        case WM_SETCURSOR:
            SetCursor(nullptr);
            return 1;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                program->active = false;
                PostMessageA(window, WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_TIMER:
            KillTimer(window, 1);
            program->timerAtFrame.push_back(program->presented);
            return 0;
        case WM_DESTROY:
            program->active = false;
            if (program->device != nullptr) waveOutReset(program->device);
            StopFeeder();
            ReleaseDisplay();
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

HRESULT StartDisplay() {
    HRESULT result = DirectDrawCreate(nullptr, &program->directDraw, nullptr);
    if (result == DD_OK) result = program->directDraw->SetCooperativeLevel(program->window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    if (result == DD_OK) result = program->directDraw->SetDisplayMode(640, 480, 16);
    if (result == DD_OK) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        result = program->directDraw->CreateSurface(&desc, &program->primary, nullptr);
    }
    if (result == DD_OK) {
        DDSCAPS caps{DDSCAPS_BACKBUFFER};
        result = program->primary->GetAttachedSurface(&caps, &program->back);
    }
    return result;
}

void StartAudio() {
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    if (waveOutOpen(&program->device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        program->device = nullptr;
        return;
    }
    if (program->longBufferSamples != 0) {
        program->samples.assign(program->longBufferSamples, 1);
        Queue(0, program->longBufferSamples);
        return;
    }
    program->samples.assign(blockSamples * bufferCount, 0);
    for (WAVEHDR& header : program->headers) header.dwFlags = WHDR_DONE;
    if (program->feeder && CreateThread(nullptr, 0, Feeder, nullptr, 0, nullptr) != nullptr)
        program->feederRunning = true;
}

// The frame number in the first pixel, shown on the primary.
void RenderFrame() {
    ++program->presented;
    if (program->longBufferSamples != 0 && program->longBufferDoneAtFrame == 0 && Done(program->headers[0]))
        program->longBufferDoneAtFrame = program->presented;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    program->back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    static_cast<uint16_t*>(desc.lpSurface)[0] = program->presented;
    program->back->Unlock(desc.lpSurface);
    RECT screen{0, 0, 640, 480};
    program->primary->BltFast(0, 0, program->back, &screen, DDBLTFAST_WAIT);
    if (program->presented == 10) SetTimer(program->window, 1, 100, nullptr);
}

int WINAPI TinyMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "tiny";
    RegisterClassA(&windowClass);
    program->window = CreateWindowExA(WS_EX_TOPMOST, "tiny", "Tiny", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                      GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
    if (program->window == nullptr) return 0;
    ShowWindow(program->window, showCommand);
    if (const HRESULT result = StartDisplay(); result != DD_OK) {
        char text[256];
        wsprintfA(text, "Direct Draw Init Failed (%08lx)\n", result);
        MessageBoxA(program->window, text, "ERROR", MB_OK);
        DestroyWindow(program->window);
        return 0;
    }
    StartAudio();
    MSG message;
    while (IsWindow(program->window)) {
        if (PeekMessageA(&message, program->window, 0, 0, PM_NOREMOVE)) {
            if (GetMessageA(&message, program->window, 0, 0) == 0) return static_cast<int>(message.wParam);
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (program->active) RenderFrame();
    }
    if (program->device != nullptr) waveOutClose(program->device);
    return 0;
}

struct Capture {
    std::vector<uint16_t> firstPixels;
    std::vector<uint64_t> clockFrames;
    std::vector<int16_t> audio;
    platform::HeadlessResult result;
};

Capture RunTiny(TinyProgram& tiny, platform::HeadlessConfig config) {
    program = &tiny;
    Capture capture;
    config.onFrame = [&](const platform::HeadlessFrame& frame) {
        capture.firstPixels.push_back(frame.pixels[0]);
        capture.clockFrames.push_back(frame.clockFrame);
    };
    config.onAudio = [&](std::span<const int16_t> samples, uint32_t rate) {
        EXPECT_EQ(rate, 44100u);
        capture.audio.insert(capture.audio.end(), samples.begin(), samples.end());
    };
    capture.result = platform::RunHeadless(config, TinyMain);
    return capture;
}

platform::HeadlessConfig EscapeAt(uint64_t frame) {
    platform::HeadlessConfig config;
    config.script.push_back({frame, WM_KEYDOWN, VK_ESCAPE, 1});
    return config;
}

TEST(Headless, TheProgramRunsFrameByFrameUntilEscapeAndEndsItsThreads) {
    TinyProgram tiny;
    const Capture capture = RunTiny(tiny, EscapeAt(60));
    EXPECT_EQ(capture.result.exitCode, 0);
    EXPECT_EQ(capture.result.presentedFrames, 60u);
    ASSERT_EQ(capture.firstPixels.size(), 60u);
    for (uint16_t i = 0; i < 60; ++i) {
        EXPECT_EQ(capture.firstPixels[i], i + 1);
        EXPECT_EQ(capture.clockFrames[i], i);
    }
    EXPECT_TRUE(capture.result.cursorHidden);
    EXPECT_EQ(capture.result.threadsLeftAsleep, 0u);
    // Set at 10/60 s (166 ms) for 100 ms: due at 266 ms, first reached when
    // the clock has counted 16 frames (266.7 ms), i.e. before frame 17.
    EXPECT_EQ(tiny.timerAtFrame, std::vector<uint16_t>{16});

    // The feeder queued its blocks in order, four at once, then one for each
    // block the device finished; 60 frames are 1 s, so 44100 samples played.
    ASSERT_FALSE(capture.audio.empty());
    ASSERT_EQ(capture.audio.size() % blockSamples, 0u);
    const size_t blocks = capture.audio.size() / blockSamples;
    for (size_t b = 0; b < blocks; ++b) EXPECT_EQ(capture.audio[b * blockSamples], int16_t(b));
    EXPECT_GE(blocks, 100u);
    EXPECT_LE(blocks, 100u + bufferCount);
}

TEST(Headless, RunsAreBitIdentical) {
    TinyProgram first, second;
    platform::HeadlessConfig config = EscapeAt(90);
    config.fpsNumerator = 60000;
    config.fpsDenominator = 1001;
    const Capture a = RunTiny(first, config);
    const Capture b = RunTiny(second, config);
    EXPECT_EQ(a.firstPixels, b.firstPixels);
    EXPECT_EQ(a.audio, b.audio);
    EXPECT_EQ(first.timerAtFrame, second.timerAtFrame);
}

TEST(Headless, TheDeviceCountsSamplesFromTheFrameNumberWithoutDrift) {
    // At 60000/1001 frames per second, 1000 frames are exactly 735735
    // samples; summing whole samples per frame (735) would fall short.
    TinyProgram tiny;
    tiny.longBufferSamples = 735735;
    platform::HeadlessConfig config = EscapeAt(1002);
    config.fpsNumerator = 60000;
    config.fpsDenominator = 1001;
    RunTiny(tiny, config);
    EXPECT_EQ(tiny.longBufferDoneAtFrame, 1001);  // the first frame drawn after 1000 had passed
}

TEST(Headless, WhileInactiveNoFrameIsDrawnButTimeAndSoundGoOn) {
    TinyProgram tiny;
    platform::HeadlessConfig config = EscapeAt(100);
    config.script.push_back({5, WM_ACTIVATEAPP, FALSE, 0});
    config.script.push_back({50, WM_ACTIVATEAPP, TRUE, 0});
    const Capture capture = RunTiny(tiny, config);
    EXPECT_EQ(capture.result.presentedFrames, 55u);  // frames 0-4 and 50-99 of the clock
    EXPECT_EQ(capture.clockFrames[4], 4u);
    EXPECT_EQ(capture.clockFrames[5], 50u);
    EXPECT_EQ(capture.firstPixels[5], 6);  // drawing resumes where it stopped
    EXPECT_EQ(tiny.timerAtFrame.size(), 1u);  // set on the tenth drawn frame, fired once
    EXPECT_GE(capture.audio.size(), 100 * blockSamples * 100 / 60);  // 100 frames of sound: 1.67 s
}

TEST(Headless, AFailedDisplayStepShowsItsResultAndNothingIsLeftRunning) {
    for (int step = 1; step <= 5; ++step) {
        TinyProgram tiny;
        platform::HeadlessConfig config;
        config.failDisplayStep = step;
        config.failResult = static_cast<HRESULT>(0x88760200u + unsigned(step));
        const Capture capture = RunTiny(tiny, config);
        char expected[64];
        wsprintfA(expected, "ERROR: Direct Draw Init Failed (887602%02x)\n", step);
        EXPECT_EQ(capture.result.messageBoxes, std::vector<std::string>{expected}) << step;
        EXPECT_EQ(capture.result.exitCode, 0);
        EXPECT_EQ(capture.result.presentedFrames, 0u);
        EXPECT_EQ(capture.result.threadsLeftAsleep, 0u);
    }
}

TEST(Headless, WithoutAnAudioDeviceTheProgramRunsSilent) {
    TinyProgram tiny;
    platform::HeadlessConfig config = EscapeAt(30);
    config.audioDevice = false;
    const Capture capture = RunTiny(tiny, config);
    EXPECT_EQ(tiny.device, nullptr);
    EXPECT_EQ(capture.result.presentedFrames, 30u);
    EXPECT_TRUE(capture.audio.empty());
}

TEST(Headless, Pixel555LayoutIsReported) {
    TinyProgram tiny;
    platform::HeadlessConfig config = EscapeAt(1);
    config.pixelLayout = platform::HeadlessPixelLayout::rgb555;
    DDPIXELFORMAT format{};
    program = &tiny;
    config.onFrame = [&](const platform::HeadlessFrame&) {
        format.dwSize = sizeof format;
        tiny.primary->GetPixelFormat(&format);
    };
    platform::RunHeadless(config, TinyMain);
    EXPECT_EQ(format.dwRBitMask, 0x7C00u);
    EXPECT_EQ(format.dwGBitMask, 0x03E0u);
}

}  // namespace
