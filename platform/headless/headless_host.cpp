/*
 * Runs the program in virtual time: the clock moves when the program presents, waits, sleeps or
 * polls without having presented. Presents, waits and idle polls end in EndFrame, which counts a
 * frame, shows the current picture to the clock-frame callback and then asks the scheduler to move
 * to that frame's end. Each advance hands the scheduler PlayUntil as its callback, which takes
 * from the open audio device the samples due by then. RunHeadless installs the host before calling
 * the entry and uninstalls it before collecting the results.
 */
#include "platform/headless/headless_host.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/headless/virtual_scheduler.h"
#include "platform/win32/host.h"
#include "platform/win32/wave_out_device.h"
#include "platform/win32/window.h"

namespace platform {
namespace {

constexpr int screenWidth = 640, screenHeight = 480;

// Ticks are 1 / (fpsNumerator * 1000) s: a millisecond is fpsNumerator
// ticks and a frame fpsDenominator * 1000, both whole.
class HeadlessHost final : public Host {
  public:
    HeadlessHost(const HeadlessConfig& config, VirtualScheduler& scheduler)
        : config_(config), scheduler_(scheduler), script_(config.script) {
        // PumpEvents walks the script with one index, so it must be in frame order; the stable
        // sort keeps messages of the same frame in the order they were given.
        std::ranges::stable_sort(script_, {}, &ScriptedMessage::frame);
    }

    HeadlessResult& Result() { return result_; }
    uint64_t ClockFrames() const { return clockFrames_; }

    uint64_t NowMs() override { return scheduler_.Now() / config_.fpsNumerator; }

    // Sleep(0) waits one tick, so a loop of them still lets time pass.
    void Sleep(uint32_t ms) override {
        const uint64_t ticks = std::max<uint64_t>(uint64_t{ms} * config_.fpsNumerator, 1);
        // When the scheduler does not take the sleep itself, this call moves the clock on, audio
        // included.
        if (!scheduler_.SleepStarted(ticks)) AdvanceClock(scheduler_.Now() + ticks);
    }

    bool StartThread(std::function<void()> body) override {
        return scheduler_.Start(std::move(body));
    }

    void PumpEvents() override {
        while (nextScripted_ < script_.size() && script_[nextScripted_].frame <= clockFrames_) {
            // The index moves on before the message is delivered, so a pump nested inside the
            // delivery continues with the next message instead of repeating this one.
            const ScriptedMessage& m = script_[nextScripted_++];
            if (m.message == WM_ACTIVATEAPP) {
                SendActivation(m.wParam != 0);
            } else {
                PostInput(m.message, m.wParam, m.lParam);
            }
        }
    }

    void EmptyPoll() override {
        // A present has already ended a frame, so a loop of present and poll costs one frame a
        // round, while a loop that only polls still moves time by one frame each round.
        if (!presentedSinceEmptyPoll_) EndFrame();
        presentedSinceEmptyPoll_ = false;
    }

    void WaitForEvents(std::optional<uint64_t> deadlineMs) override {
        if (!deadlineMs && nextScripted_ == script_.size()) {
            std::fputs("headless host: the program waits for a message that can never come\n",
                       stderr);
            std::abort();
        }
        // One frame passes whatever the deadline is, so the wait can return before it.
        EndFrame();
    }

    void ScreenSize(int& width, int& height) override {
        width = screenWidth;
        height = screenHeight;
    }
    void ShowCursor(bool visible) override { result_.cursorHidden = !visible; }
    bool ShowMessageBox(const char* text, const char* caption) override {
        result_.messageBoxes.push_back(std::string(caption) + ": " + text);
        return true;
    }
    void Beep(UINT type) override { result_.beeps.push_back(type); }

    HRESULT StartDisplayStep(DisplayStep step, HWND) override {
        // A configured number that matches no step lets every step succeed.
        return static_cast<int>(step) == config_.failDisplayStep ? config_.failResult : DD_OK;
    }
    PixelMasks DisplayMasks() override {
        return config_.pixelLayout == HeadlessPixelLayout::rgb555 ? rgb555Masks : rgb565Masks;
    }
    size_t SurfacePitchPadding() override { return config_.pitchPadding; }
    void Present(const Frame& frame) override {
        ++result_.presentedFrames;
        const uint16_t* pixels = TightPixels(frame);
        shown_ = pixels;
        shownBorrowed_ = pixels == frame.pixels;
        screenWidth_ = frame.width;
        screenHeight_ = frame.height;
        // Runs before EndFrame, so it gets the number of clock frames completed so far; the
        // clock-frame callback sees the same pixels just afterwards.
        if (config_.onFrame)
            config_.onFrame(HeadlessFrame{result_.presentedFrames, clockFrames_, pixels,
                                          frame.width, frame.height});
        presentedSinceEmptyPoll_ = true;
        EndFrame();
    }

    // The primary's own pixels were shown: the clock frames still to come
    // need them as they are now.
    void ScreenChanging() override {
        // Only the clock-frame callback reads the picture again after a present, so without one
        // the copy is not needed.
        if (!shownBorrowed_ || !config_.onClockFrame) return;
        screen_.assign(shown_, shown_ + static_cast<size_t>(screenWidth_) * screenHeight_);
        shown_ = screen_.data();
        shownBorrowed_ = false;
    }

    bool OpenAudio(WaveOutDevice& device) override {
        if (!config_.audioDevice || device_ != nullptr) return false;
        device_ = &device;
        // Time before the device opened counts as already played. SamplesAt reads the rate from
        // device_, which must therefore be set first.
        played_ = SamplesAt(scheduler_.Now());
        return true;
    }
    void CloseAudio(WaveOutDevice& device) override {
        if (device_ == &device) device_ = nullptr;
    }
    void AudioWritten(const WaveOutDevice& device, const int16_t* samples, size_t count) override {
        if (config_.onAudio) config_.onAudio(std::span(samples, count), device.SampleRate());
    }

  private:
    // The frame's rows back to back, copied only when they are padded.
    const uint16_t* TightPixels(const Frame& frame) {
        if (frame.pitch == frame.width) return frame.pixels;
        const auto width = static_cast<size_t>(frame.width);
        tightFrame_.resize(width * static_cast<size_t>(frame.height));
        for (size_t y = 0; y < static_cast<size_t>(frame.height); ++y) {
            const uint16_t* row = frame.pixels + y * static_cast<size_t>(frame.pitch);
            std::copy(row, row + width, tightFrame_.begin() + static_cast<ptrdiff_t>(y * width));
        }
        return tightFrame_.data();
    }

    void EndFrame() {
        ++clockFrames_;
        if (config_.onClockFrame) {
            if (shown_ == nullptr) {
                screen_.assign(size_t{screenWidth} * screenHeight, 0);
                shown_ = screen_.data();
            }
            // Called with the new frame count and the start frame, one less, while the clock has
            // not yet moved to the frame's end.
            config_.onClockFrame(
                HeadlessFrame{clockFrames_, clockFrames_ - 1, shown_, screenWidth_, screenHeight_});
        }
        // The target is counted from the start of the run, not from now, so sleeps within a frame
        // do not push later frames back. At 60/1, frame 3 ends at tick 3000, which is 50 ms.
        AdvanceClock(clockFrames_ * config_.fpsDenominator * 1000);
    }

    void AdvanceClock(uint64_t target) {
        scheduler_.AdvanceTo(target, [this](uint64_t now) { PlayUntil(now); });
    }

    // Samples played from the start of the run to `ticks`, rounded down.
    uint64_t SamplesAt(uint64_t ticks) const {
        // The product is formed in 128 bits so that a long run cannot overflow it. At 60/1 and
        // 44100 Hz, 1000 ticks give 44100000 / 60000 = 735 samples.
        const unsigned __int128 product =
            static_cast<unsigned __int128>(ticks) * device_->SampleRate();
        return static_cast<uint64_t>(product / (uint64_t{config_.fpsNumerator} * 1000));
    }

    void PlayUntil(uint64_t ticks) {
        if (device_ == nullptr) return;
        const uint64_t target = SamplesAt(ticks);
        // With nobody listening, the whole span is consumed in one call without a buffer, and the
        // loop below is skipped.
        if (!config_.onPlayed && target > played_)
            device_->Consume(nullptr, static_cast<size_t>(target - played_));
        while (config_.onPlayed && played_ < target) {
            const size_t now =
                static_cast<size_t>(std::min<uint64_t>(target - played_, playedPiece_.size()));
            device_->Consume(playedPiece_.data(), now);
            // The first argument is the position of the piece's first sample, so played_ may only
            // grow afterwards. A span of 10000 samples arrives as 4096, 4096 and 1808.
            config_.onPlayed(played_, std::span(playedPiece_.data(), now), device_->SampleRate());
            played_ += now;
        }
        // Records the span consumed without a listener, and keeps the count from going back when
        // the target lies behind it.
        played_ = std::max(played_, target);
    }

    // A reference to the caller's configuration, which must outlive the host.
    const HeadlessConfig& config_;
    VirtualScheduler& scheduler_;
    std::vector<ScriptedMessage> script_;
    std::vector<uint16_t> tightFrame_;
    size_t nextScripted_ = 0;
    uint64_t clockFrames_ = 0;
    // Starts true, so the first empty poll ends no frame.
    bool presentedSinceEmptyPoll_ = true;
    WaveOutDevice* device_ = nullptr;
    uint64_t played_ = 0;
    std::array<int16_t, 4096> playedPiece_{};  // for onPlayed
    // What the clock frames show: the last present's pixels, in the primary
    // itself (borrowed) or in tightFrame_, or a copy in screen_ once the
    // primary changed without a present; black before the first present.
    const uint16_t* shown_ = nullptr;
    bool shownBorrowed_ = false;
    std::vector<uint16_t> screen_;
    int screenWidth_ = screenWidth, screenHeight_ = screenHeight;
    HeadlessResult result_;
};

}  // namespace

HeadlessResult RunHeadless(const HeadlessConfig& config, ProgramEntry entry) {
    // NowMs and SamplesAt divide by the numerator, and a zero denominator would give frames no
    // length.
    if (config.fpsNumerator == 0 || config.fpsDenominator == 0) {
        std::fputs("headless host: the frame rate needs a non-zero numerator and denominator\n",
                   stderr);
        HeadlessResult refused;
        refused.exitCode = -1;
        return refused;
    }
    // A thread the program leaves asleep keeps using the scheduler, so it
    // is kept alive for the rest of the process in that case.
    auto* scheduler = new VirtualScheduler;
    HeadlessResult result;
    {
        HeadlessHost host(config, *scheduler);
        InstallHost(&host);
        const int exitCode =
            entry(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
        // Uninstalled while the host still exists, so the installed pointer never outlives it.
        InstallHost(nullptr);
        result = std::move(host.Result());
        result.exitCode = exitCode;
        result.clockFrames = host.ClockFrames();
    }
    result.threadsLeftAsleep = scheduler->Sleeping();
    if (result.threadsLeftAsleep == 0) delete scheduler;
    return result;
}

}  // namespace platform
