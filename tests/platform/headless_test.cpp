// The small program, run on the headless host.
#include <gtest/gtest.h>

#include <vector>

#include "platform/api.h"
#include "platform/headless/headless_host.h"
#include "tiny_program.h"

namespace {

// Collects what one run hands to its callbacks. firstPixels and clockFrames grow together, so one
// index in both describes the same presented frame.
struct Capture {
    std::vector<uint16_t> firstPixels;
    std::vector<uint64_t> clockFrames;
    std::vector<int16_t> audio;
    platform::HeadlessResult result;
};

// Runs the tiny program to its end with recording callbacks. The config is taken by value, so the
// caller's copy never holds lambdas that refer to this call's capture. An onFrame or onAudio set
// by the caller is replaced.
Capture RunTiny(TinyProgram& tiny, platform::HeadlessConfig config) {
    // The program's state is reached through this global, so it has to be set before the run
    // starts.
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

// The run ends before the given clock frame is presented: 60 leaves frames 0 to 59. The number of
// presented frames therefore equals the argument as long as the program stays active.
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
        // The first pixel numbers the drawn frames from 1, while the clock counts from 0.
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
    // Each block starts with its own number, so a lost, repeated or swapped block shows up here.
    for (size_t b = 0; b < blocks; ++b) EXPECT_EQ(capture.audio[b * blockSamples], int16_t(b));
    // A second takes 100 blocks; the upper bound leaves room for those queued ahead.
    EXPECT_GE(blocks, 100u);
    EXPECT_LE(blocks, 100u + bufferCount);
}

// At 60000/1001 frames per second a frame lasts 735.735 samples, so the two runs must also agree
// on how the fractions are spread. Each run gets a fresh TinyProgram, since the state changes as
// it runs.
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
    // With 735 samples per frame, 1000 frames would give only 735000, and this buffer would finish
    // after 1001 frames instead. Escape at 1002 leaves time for that late finish to be recorded as
    // a wrong number.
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
    // The first five frames plus the 50 after reactivation make 55.
    EXPECT_EQ(capture.result.presentedFrames, 55u);  // frames 0-4 and 50-99 of the clock
    EXPECT_EQ(capture.clockFrames[4], 4u);
    EXPECT_EQ(capture.clockFrames[5], 50u);
    EXPECT_EQ(capture.firstPixels[5], 6);     // drawing resumes where it stopped
    EXPECT_EQ(tiny.timerAtFrame.size(), 1u);  // set on the tenth drawn frame, fired once
    // Multiplying before dividing keeps the fraction of a block: about 166.7 blocks. Had sound
    // stopped while inactive, 55 frames would account for only about 92.
    EXPECT_GE(capture.audio.size(), 100 * blockSamples * 100 / 60);  // 100 frames of sound: 1.67 s
}

// No Escape is scripted, so the program has to end by itself after the failed step, and still with
// exit code 0.
TEST(Headless, AFailedDisplayStepShowsItsResultAndNothingIsLeftRunning) {
    for (int step = 1; step <= 5; ++step) {
        TinyProgram tiny;
        platform::HeadlessConfig config;
        config.failDisplayStep = step;
        // Each step gets its own code, so the text proves which failure was reported: step 3 gives
        // 88760203. The sum is made unsigned because the value does not fit a positive HRESULT.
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
    // RunTiny would replace the onFrame used here, so the program is installed by hand.
    program = &tiny;
    config.onFrame = [&](const platform::HeadlessFrame&) {
        // The structure's size must be filled in before the call. The query is made during the
        // run, while the program's primary surface exists.
        format.dwSize = sizeof format;
        tiny.primary->GetPixelFormat(&format);
    };
    platform::RunHeadless(config, TinyMain);
    EXPECT_EQ(format.dwRBitMask, 0x7C00u);
    EXPECT_EQ(format.dwGBitMask, 0x03E0u);
}

// Clock frames keep showing the last present even when the program then
// writes to the primary or releases it without presenting again.
TEST(Headless, ClockFramesShowTheLastPresentWhateverThePrimaryBecomes) {
    const std::vector<std::pair<const char*, void (*)(TinyProgram&)>> afterLastFrame = {
        {"written",
         [](TinyProgram& tiny) {
             DDSURFACEDESC desc{};
             desc.dwSize = sizeof desc;
             ASSERT_EQ(tiny.primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
             // No drawn frame reaches 999 in this short run, so seeing it would mean that a clock
             // frame was read from the live surface.
             std::fill_n(static_cast<uint16_t*>(desc.lpSurface), 640 * 480, uint16_t{999});
             tiny.primary->Unlock(desc.lpSurface);
         }},
        {"released",
         [](TinyProgram& tiny) {
             tiny.back->Release();
             tiny.primary->Release();
             tiny.back = tiny.primary = nullptr;
         }},
    };
    for (const auto& [name, change] : afterLastFrame) {
        // Each change is tried with and without extra bytes at the end of the surface rows; the
        // expected pixels are the same.
        for (const size_t padding : {size_t{0}, size_t{64}}) {
            TinyProgram tiny;
            platform::HeadlessConfig config = EscapeAt(9);
            config.pitchPadding = padding;
            config.script.push_back({5, WM_ACTIVATEAPP, FALSE, 0});
            // Frame 5 is drawn at clock frame 4, and the script deactivates the program at clock
            // frame 5. The change thus comes after the last present that the compared clock frames
            // can show.
            tiny.afterFrame = [&, change](uint16_t frame) {
                if (frame == 5) change(tiny);
            };
            std::vector<uint16_t> shown;  // first and last pixel of every clock frame
            config.onClockFrame = [&](const platform::HeadlessFrame& frame) {
                shown.push_back(frame.pixels[0]);
                // This index is the last pixel only when rows lie back to back, which is how clock
                // frames are read here for either padding.
                shown.push_back(frame.pixels[640 * 480 - 1]);
            };
            program = &tiny;
            platform::RunHeadless(config, TinyMain);
            // Nine clock frames give 18 values: the first pixel runs from 1 to 5, then stays at 5
            // for four frames without a present, and the last pixel stays 0.
            const std::vector<uint16_t> expected = {1, 0, 2, 0, 3, 0, 4, 0, 5,
                                                    0, 5, 0, 5, 0, 5, 0, 5, 0};
            // Later clock frames may follow, so only the first 18 values are compared; this check
            // keeps begin() + 18 within the vector.
            ASSERT_GE(shown.size(), expected.size()) << name << " " << padding;
            EXPECT_EQ(std::vector(shown.begin(), shown.begin() + 18), expected)
                << name << " " << padding;
        }
    }
}

}  // namespace
