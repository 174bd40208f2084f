// A host for the core's tests: a clock the test moves, records of what the
// core handed over, and display steps that can be made to fail.
#pragma once

#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/win32/host.h"

struct FakeHost : platform::Host {
    uint64_t now = 0;
    std::vector<std::vector<uint16_t>> frames;
    std::vector<std::string> boxes;
    std::vector<bool> cursorShown;
    platform::DisplayStep failingStep{};
    HRESULT failure = DD_OK;
    platform::PixelMasks masks = platform::rgb565Masks;
    size_t pitchPadding = 0;  // bytes, for surfaces made from now on
    bool audio = true;
    platform::WaveOutDevice* device = nullptr;

    FakeHost() { platform::InstallHost(this); }
    ~FakeHost() override { platform::InstallHost(nullptr); }

    uint64_t NowMs() override { return now; }
    void Sleep(uint32_t ms) override { now += ms; }
    void WaitForEvents(std::optional<uint64_t> deadline) override {
        now = deadline.value_or(now + 1);
    }
    void ScreenSize(int& width, int& height) override {
        width = 640;
        height = 480;
    }
    void ShowCursor(bool visible) override { cursorShown.push_back(visible); }
    bool ShowMessageBox(const char* text, const char* caption) override {
        boxes.push_back(std::string(caption) + "|" + text);
        return true;
    }
    HRESULT StartDisplayStep(platform::DisplayStep step, HWND) override {
        return step == failingStep ? failure : DD_OK;
    }
    platform::PixelMasks DisplayMasks() override { return masks; }
    size_t SurfacePitchPadding() override { return pitchPadding; }
    // Kept with the rows back to back.
    void Present(const platform::Frame& frame) override {
        std::vector<uint16_t>& kept = frames.emplace_back();
        for (int y = 0; y < frame.height; ++y) {
            const uint16_t* row = frame.pixels + size_t(y) * size_t(frame.pitch);
            kept.insert(kept.end(), row, row + frame.width);
        }
    }
    bool OpenAudio(platform::WaveOutDevice& opened) override {
        device = audio ? &opened : nullptr;
        return audio;
    }
};
