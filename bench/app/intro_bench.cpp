// The intro on the headless host: cost of a frame against the memory traffic
// a frame cannot avoid, start-up time to the first frame, peak memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "app/frame_composition.h"
#include "app/program_entry.h"
#include "effects/screen_layout.h"
#include "app/shell_state.h"
#include "platform/api.h"
#include "platform/headless/headless_host.h"
#include "platform/win32/host.h"
#include "platform/win32/window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Three text-area passes of 16-bit pixels as plain block moves: the restore,
// the keyed text, and the present, which copies only what was drawn since
// the last one (on most frames the text area alone).
struct FrameTraffic {
    static constexpr size_t areaPixels = textArea.width * textArea.height;
    std::vector<uint16_t> areaFrom = std::vector<uint16_t>(areaPixels, 2),
                          areaTo = std::vector<uint16_t>(areaPixels);
    void Move() {
        for (int pass = 0; pass < 3; ++pass) {
            std::memcpy(areaTo.data(), areaFrom.data(), areaTo.size() * 2);
            benchmark::DoNotOptimize(areaTo.data());
            benchmark::ClobberMemory();
        }
    }
};

// Seconds one frame's traffic takes.
double FrameTrafficSeconds() {
    FrameTraffic traffic;
    constexpr int rounds = 2000;
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) traffic.Move();
    return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

// The calling thread's CPU time. A frame's figure is the main thread's CPU
// time: the wall clock also counts the waits at each present when the
// virtual clock hands over to the feeder thread (every 40 ms of virtual
// time) until that thread has been scheduled and has slept again, which on
// a loaded machine is more than the frame's own work. Capture's rate, over
// a whole run, counts neither.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

benchmark::State* running = nullptr;
double frameSeconds = 0, wallSeconds = 0;  // totals over the frames of a run

// In place of WinMain: start the intro, then render frames for the benchmark
// with a page change every 500 frames (320 revealed, 180 complete: the
// intro's own cycle at 60 frames per second), then shut it down.
int WINAPI RenderFrames(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    if (!InitIntro(instance, showCommand)) return 1;
    int frame = 0;
    frameSeconds = 0;
    const auto start = Clock::now();
    for (auto _ : *running) {
        const double before = ThreadSeconds();
        RenderFrame();
        if (++frame % 500 == 0) IntroWindowProc(mainWindow, WM_TIMER, pageTimerId, 0);
        const double seconds = ThreadSeconds() - before;
        running->SetIterationTime(seconds);
        frameSeconds += seconds;
    }
    wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    DestroyWindow(mainWindow);
    return 0;
}

void BM_RenderFrame(benchmark::State& state) {
    platform::HeadlessConfig config;
    config.audioDevice = false;  // frames only: no feeder work between them
    running = &state;
    if (platform::RunHeadless(config, &RenderFrames).exitCode != 0)
        state.SkipWithError("start-up failed");
    const auto frames = static_cast<double>(state.iterations());
    state.counters["wall_us"] = wallSeconds / frames * 1e6;
    // How many frames' worth of unavoidable memory traffic a frame costs.
    state.counters["x_traffic"] = frameSeconds / frames / FrameTrafficSeconds();
}
BENCHMARK(BM_RenderFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FrameMemoryTraffic(benchmark::State& state) {
    FrameTraffic traffic;
    for (auto _ : state) traffic.Move();
}
BENCHMARK(BM_FrameMemoryTraffic)->Unit(benchmark::kMicrosecond);

// The whole program from WinMain to its first presented frame, music
// included; the run then ends with Escape.
void BM_StartUpToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        platform::HeadlessConfig config;
        Clock::time_point start, firstFrame;
        config.onFrame = [&](const platform::HeadlessFrame& frame) {
            if (frame.number != 1) return;
            firstFrame = Clock::now();
            platform::PostInput(WM_KEYDOWN, VK_ESCAPE, 0);
        };
        start = Clock::now();
        platform::RunHeadless(config);
        state.SetIterationTime(std::chrono::duration<double>(firstFrame - start).count());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_StartUpToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
