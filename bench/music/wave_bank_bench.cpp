#include "music/wave_bank.h"

#include <benchmark/benchmark.h>

#include <memory>

// The one-time start-up cost: all 63 sets, filters included.
static void BM_BuildWaveBank(benchmark::State& state) {
    auto bank = std::make_unique<WaveBank>();
    for (auto _ : state) {
        bank->Build();
        benchmark::DoNotOptimize(bank->samples);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildWaveBank)->Unit(benchmark::kMillisecond);
