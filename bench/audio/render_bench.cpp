// Rendering speed of the mixer with the replayer: seconds of 44100 Hz audio
// rendered per second ("x_realtime"), one block (2 frames, 40 ms) at a time,
// each followed by the 16-bit conversion the device gets. The song is also
// rendered as `quarn-tool render` mixes it on several threads, and timed as a
// whole `quarn-tool render` process, start-up and WAV file included: wall
// time, and the CPU time of all its threads ("cpu_ms").

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/offline_driver.h"
#include "audio/sample_conversion.h"
#include "music/authoring/module_file.h"
#include "music/sequencer.h"
#include "tests/support/busy_module.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tool.h"
#include "render/module_player.h"
#include "render/parallel_render.h"

namespace {

constexpr int32_t sampleRate = 44100;
const std::string songPath = QUARN_SOURCE_DIR "/resources/song.qmod";

struct Render {
    Render(Sequencer& song, bool interpolate) {
        driver.OpenMixer(sampleRate, 16, 2, 1.0f);
        driver.SetIntParam(InterpolateParam, interpolate ? 1 : 0);
        driver.PlayModule(&song);
        samples.resize(size_t(driver.BlockEntries()) * 2);
    }
    void Block() {
        driver.RenderBlock();
        ConvertMixBuffer(driver.MixBlock(), 16, samples);
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
    double BlockSeconds() const { return double(driver.BlockEntries()) / sampleRate; }
    OfflineDriver driver;
    std::vector<uint8_t> samples;
};

void RenderModule(benchmark::State& state, const ModuleFile& file) {
    const std::vector<uint8_t> bytes = Serialize(file);
    Sequencer song;
    song.AttachWaveBank(nullptr);
    if (!song.LoadModule(bytes.data(), int32_t(bytes.size())) || !song.StartSong(0)) {
        state.SkipWithError("module refused");
        return;
    }
    Render render(song, state.range(0) != 0);
    for (auto _ : state) render.Block();
    state.counters["x_realtime"] = benchmark::Counter(
        double(state.iterations()) * render.BlockSeconds(), benchmark::Counter::kIsRate);
}

// All four channels sounding all the time: the mixer's worst case.
void BM_RenderBusyModule(benchmark::State& state) { RenderModule(state, BusyModule(1)); }

void BM_RenderRandomModule(benchmark::State& state) {
    ModuleFile file = RandomValidModule(1);
    file.tickMultiplier = 1;
    RenderModule(state, file);
}

// Blocks of one pass of the song, as `quarn-tool render` counts them.
int64_t SongBlocks(Sequencer& song) { return (PassTicks(song, 0).value_or(0) + 1) / 2; }

// One pass of the intro's song per iteration, as `quarn-tool render` plays
// it.
void BM_RenderSong(benchmark::State& state) {
    const std::vector<uint8_t> bytes = ReadFile(songPath);
    const auto song = LoadSequencer(bytes, songPath);
    const int64_t blocks = SongBlocks(*song);
    Render render(*song, state.range(0) != 0);
    for (auto _ : state) {
        StartSubsong(*song, 0);
        for (int64_t b = 0; b < blocks; ++b) render.Block();
    }
    state.counters["song_s"] = double(blocks) * render.BlockSeconds();
    state.counters["x_realtime"] = benchmark::Counter(
        double(state.iterations() * blocks) * render.BlockSeconds(), benchmark::Counter::kIsRate);
}

// One pass of the song per iteration on render's threads (the player and a
// mixer per CPU, up to four), converted as render writes it.
void BM_RenderSongThreads(benchmark::State& state) {
    const std::vector<uint8_t> bytes = ReadFile(songPath);
    const RenderJob job{bytes, songPath, {.interpolate = state.range(0) != 0}, 0};
    const int32_t blockEntries = sampleRate * renderFramesPerBlock / audioFramesPerSecond;
    int64_t blocks = 0;
    for (auto _ : state) {
        SegmentMix mix(job, blockEntries);
        if (!mix.Started()) {
            state.SkipWithError("one CPU: no threads");
            break;
        }
        blocks = 0;
        for (ConvertedBlocks part = mix.Next(); part.blocks > 0; part = mix.Next()) {
            benchmark::DoNotOptimize(part.samples.data());
            blocks += part.blocks;
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations() * blocks) * blockEntries / sampleRate,
                           benchmark::Counter::kIsRate);
}

// User and system time of the children reaped so far, in milliseconds.
double ChildrenCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The whole process: `quarn-tool render` of one pass into /dev/null (which
// needs the pass's length first, as a device cannot take the header back), into a WAV file that is replaced every run (on ext4, replacing the
// last run's 9.5 MB costs milliseconds of its own), or into a new file, the
// last one removed untimed.
void BM_RenderSongProcess(benchmark::State& state) {
    const std::vector<uint8_t> bytes = ReadFile(songPath);
    const double songSeconds = double(SongBlocks(*LoadSequencer(bytes, songPath))) * 2 / 50;
    const std::filesystem::path wav = std::filesystem::temp_directory_path() /
                                      ("quarn-render-bench-" + std::to_string(getpid()) + ".wav");
    const int64_t target = state.range(1);
    const std::string output = target != 0 ? wav.string() : "/dev/null";
    std::vector<std::string> args = {"render", songPath, "-o", output};
    if (state.range(0) != 0) args.push_back("--interpolate");
    const double cpuBefore = ChildrenCpuMilliseconds();
    for (auto _ : state) {
        if (target == 2) std::filesystem::remove(wav);
        const auto start = std::chrono::steady_clock::now();
        if (ChildProcess(ToolCommand(args), {.output = Stdout::discard, .keepErrors = false})
                .Wait() != 0) {
            state.SkipWithError("quarn-tool render failed");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::filesystem::remove(wav);
    state.counters["cpu_ms"] = benchmark::Counter(ChildrenCpuMilliseconds() - cpuBefore,
                                                  benchmark::Counter::kAvgIterations);
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * songSeconds, benchmark::Counter::kIsRate);
    state.SetLabel(target == 0   ? "to /dev/null"
                   : target == 1 ? "replacing the file"
                                 : "to a new file");
}

}  // namespace

// Argument: 0 nearest sample (what the intro plays), 1 interpolating.
BENCHMARK(BM_RenderBusyModule)->Arg(0)->Arg(1);
BENCHMARK(BM_RenderRandomModule)->Arg(0)->Arg(1);
BENCHMARK(BM_RenderSong)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSongThreads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Second argument: 0 /dev/null, 1 replacing the WAV file, 2 a new WAV file.
BENCHMARK(BM_RenderSongProcess)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
