// `quarn-tool capture --frames 600 -o /dev/null` as a whole process against
// real time (600 frames of 1/60 s), beside its floor: the same process
// capturing one frame (start-up) plus 600 copies of a 640 x 480 frame in
// this process. The other formats, cores busy and peak memory:
// bench/capture/capture_speed.sh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/tool.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int frames = 600;
constexpr double framesPerSecond = 60;
constexpr size_t frameBytes = 640 * 480 * 2;

double CaptureSeconds(int count) {
    const auto start = Clock::now();
    const ProcessResult result = RunTool(
        {"capture", "--frames", std::to_string(count), "-o", "/dev/null", "--format", "raw"});
    if (result.exitCode != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_CaptureProcess(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = CaptureSeconds(frames);
        if (seconds < 0) {
            state.SkipWithError("quarn-tool capture failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["x_realtime"] = benchmark::Counter(
        double(state.iterations()) * frames / framesPerSecond, benchmark::Counter::kIsRate);
}

// Start-up (one frame captured) and 600 frame copies, timed together.
void BM_CaptureFloor(benchmark::State& state) {
    std::vector<uint8_t> screen(frameBytes, 1), copy(frameBytes);
    for (auto _ : state) {
        const double startUp = CaptureSeconds(1);
        const auto start = Clock::now();
        for (int f = 0; f < frames; ++f) {
            std::memcpy(copy.data(), screen.data(), frameBytes);
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
        state.SetIterationTime(startUp +
                               std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["x_realtime"] = benchmark::Counter(
        double(state.iterations()) * frames / framesPerSecond, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_CaptureProcess)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureFloor)->UseManualTime()->Unit(benchmark::kMillisecond);
