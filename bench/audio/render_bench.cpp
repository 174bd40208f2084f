// Rendering speed of the mixer with the replayer: seconds of 44100 Hz audio
// rendered per second of CPU ("x_realtime"), one block (2 frames, 40 ms) at a
// time, each followed by the 16-bit conversion the device gets.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio/offline_driver.h"
#include "audio/sample_conversion.h"
#include "music/authoring/module_file.h"
#include "music/sequencer.h"
#include "tests/support/busy_module.h"

namespace {

constexpr int32_t sampleRate = 44100;

void RenderModule(benchmark::State& state, const ModuleFile& file) {
    const std::vector<uint8_t> bytes = Serialize(file);
    Sequencer song;
    song.AttachWaveBank(nullptr);
    if (!song.LoadModule(bytes.data(), int32_t(bytes.size())) || !song.StartSong(0)) {
        state.SkipWithError("module refused");
        return;
    }
    OfflineDriver driver;
    driver.OpenMixer(sampleRate, 16, 2, 1.0f);
    driver.SetIntParam(InterpolateParam, int32_t(state.range(0)));
    driver.PlayModule(&song);
    const double secondsPerBlock = double(driver.BlockEntries()) / sampleRate;
    std::vector<uint8_t> samples(size_t(driver.BlockEntries()) * 2);
    for (auto _ : state) {
        driver.RenderBlock();
        ConvertMixBuffer(driver.MixBlock(), 16, samples);
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()) * secondsPerBlock,
                                                      benchmark::Counter::kIsRate);
}

// All four channels sounding all the time: the mixer's worst case.
void BM_RenderBusyModule(benchmark::State& state) { RenderModule(state, BusyModule(1)); }

void BM_RenderRandomModule(benchmark::State& state) {
    ModuleFile file = RandomValidModule(1);
    file.tickMultiplier = 1;
    RenderModule(state, file);
}

}  // namespace

// Argument: 0 nearest sample (what the intro plays), 1 interpolating.
BENCHMARK(BM_RenderBusyModule)->Arg(0)->Arg(1);
BENCHMARK(BM_RenderRandomModule)->Arg(0)->Arg(1);
