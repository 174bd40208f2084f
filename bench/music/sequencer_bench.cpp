#include "music/sequencer.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "music/authoring/module_file.h"

// Ticks of a random four-channel module; 50 ticks are 1 s of audio at one
// tick per frame.
static void BM_SequencerTick(benchmark::State& state) {
    Sequencer seq;
    seq.AttachWaveBank(nullptr);
    const std::vector<uint8_t> bytes = Serialize(RandomValidModule(7));
    if (!seq.LoadModule(bytes.data(), int32_t(bytes.size())) || !seq.StartSong(0)) {
        state.SkipWithError("module refused");
        return;
    }
    for (auto _ : state) {
        seq.Tick();
        benchmark::DoNotOptimize(seq.channels[0].waveBuffer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SequencerTick);
