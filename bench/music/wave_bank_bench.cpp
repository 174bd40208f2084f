#include "music/wave_bank.h"
#include "music/wave_filter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

// The one-time start-up cost: all 63 sets, filters included, also as a
// share of the 5 ms the intro's start-up to its first frame may take.
static void BM_BuildWaveBank(benchmark::State& state) {
    auto bank = std::make_unique_for_overwrite<WaveBank>();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bank->Build();
        benchmark::DoNotOptimize(bank->samples);
        benchmark::ClobberMemory();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    constexpr double startUpBudgetSeconds = 0.005;
    state.counters["of_startup_budget"] =
        seconds / double(state.iterations()) / startUpBudgetSeconds;
}
BENCHMARK(BM_BuildWaveBank)->Unit(benchmark::kMillisecond);

// The filtered sets by the plain loops, as targets without SSE2 (the web
// build) derive them.
static void BM_FilterSetsPlain(benchmark::State& state) {
    auto bank = MakeWaveBank();
    for (auto _ : state) {
        scalar::FilterSets(bank->samples);
        benchmark::DoNotOptimize(bank->samples);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FilterSetsPlain)->Unit(benchmark::kMillisecond);
