/*
 * Answers the core's platform calls from fields a test sets, and copies what the core hands over
 * so the test can look at it later. The constructor installs the object as the host and the
 * destructor installs null, so it has to outlive the code under test. On the test clock, Sleep and
 * WaitForEvents move `now` instead of blocking. Written buffers are kept behind a mutex, and
 * Written returns a copy of the list.
 */
#include "tests/support/test_host.h"

#include <chrono>
#include <thread>

#include "platform/win32/window.h"

TestHost::TestHost(Clock clock) : clock_(clock) { platform::InstallHost(this); }

TestHost::~TestHost() { platform::InstallHost(nullptr); }

uint64_t TestHost::NowMs() {
    if (clock_ == Clock::test) return now;
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void TestHost::Sleep(uint32_t ms) {
    ++sleeps;
    if (clock_ == Clock::test)
        now += ms;
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TestHost::WaitForEvents(std::optional<uint64_t> deadline) {
    // With no deadline the clock still moves by 1 ms, so a loop that waits and then reads the time
    // makes progress.
    if (clock_ == Clock::test) now = deadline.value_or(now + 1);
}

void TestHost::ScreenSize(int& width, int& height) {
    width = 640;
    height = 480;
}

bool TestHost::ShowMessageBox(const char* text, const char* caption) {
    boxes.push_back(std::string(caption) + "|" + text);
    return true;
}

HRESULT TestHost::StartDisplayStep(platform::DisplayStep step, HWND) {
    return step == failingStep ? failure : DD_OK;
}

void TestHost::Present(const platform::Frame& frame) {
    frames.emplace_back(frame.pixels, frame.pixels + size_t(frame.width) * size_t(frame.height));
}

bool TestHost::OpenAudio(platform::WaveOutDevice& opened) {
    device = audio ? &opened : nullptr;
    return audio;
}

void TestHost::AudioWritten(const platform::WaveOutDevice&, const int16_t* samples, size_t count) {
    std::lock_guard lock(writtenMutex_);
    written_.emplace_back(samples, samples + count);
}

std::vector<std::vector<int16_t>> TestHost::Written() {
    std::lock_guard lock(writtenMutex_);
    return written_;
}

size_t TestHost::WrittenCount() {
    std::lock_guard lock(writtenMutex_);
    return written_.size();
}
