// The replayer on any bytes: the loader, then every sub-song started and a
// bounded run of blocks mixed in both interpolation modes, at a rate and a
// gain the input's first bytes choose (odd ones included).
#include <cstdint>
#include <cstring>
#include <span>

#include "audio/offline_driver.h"
#include "music/sequencer.h"
#include "music/wave_bank.h"

namespace {

constexpr int32_t rates[] = {minSampleRate, 8363, 11025, 22050, 44100, 48000, 96001};
constexpr float gains[] = {1.0f, 0.0f, -1.0f, 0.37f, 3.5f, 255.9f, -255.9f, 1e-30f};
constexpr int blocksPerRun = 12;

const WaveBank& SharedBank() {
    static const auto bank = MakeWaveBank();
    return *bank;
}

void Play(const uint8_t* module, size_t size, int32_t rate, float gain, int interpolate) {
    Sequencer sequencer;
    sequencer.AttachWaveBank(&SharedBank());
    if (!sequencer.LoadModule(module, static_cast<int32_t>(size))) return;
    OfflineDriver driver;
    if (!driver.OpenMixer(rate, 16, 2, gain)) return;
    driver.SetIntParam(InterpolateParam, interpolate);
    for (int32_t song = 0; song <= sequencer.module.subsongCount; ++song) {
        if (!sequencer.StartSong(song)) std::abort();
        driver.PlayModule(&sequencer);
        for (int b = 0; b < blocksPerRun; ++b) driver.RenderBlock();
        driver.Halt();
    }
    driver.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t rate = rates[data[0] % std::size(rates)];
    const float gain = gains[(data[0] >> 3) % std::size(gains)];
    for (int interpolate = 0; interpolate < 2; ++interpolate)
        Play(data + 1, size - 1, rate, gain, interpolate);
    return 0;
}
