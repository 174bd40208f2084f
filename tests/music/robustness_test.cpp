// Modules from outside can hold anything. Random valid modules, pushed past
// the playback limits the loader does not refuse and then mutated byte by
// byte, must load or be refused, and play for a while with every output in
// range; the sanitizer build turns any stray access into a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "music/authoring/module_file.h"
#include "music/sequencer.h"
#include "song_player.h"

namespace {

// Values the loader accepts but that drive filter positions, square widths,
// note indexes and the row logic to their edges.
void PushPastLimits(ModuleFile& m, std::mt19937& rng) {
    auto any = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    const int instruments = int(m.instruments.size());
    for (auto& track : m.tracks) {
        if (&track == &m.tracks[0] && !m.trackZeroStored) continue;
        for (auto& step : track) {
            if (any(0, 3) != 0) continue;
            step = {.note = any(0, 63),
                    .instrument = any(0, std::min(instruments, 63)),
                    .command = any(0, 15),
                    .param = any(0, 255)};
        }
    }
    for (auto& in : m.instruments) {
        in.filterLow = any(0, 127);
        in.filterHigh = any(0, 63);
        in.filterSpeed = any(0, 63);
        in.squareLow = any(0, 255);
        in.squareHigh = any(0, 2) == 0 ? in.squareLow : any(0, 255);
        in.squareSpeed = any(0, 3);
        in.waveLength = any(0, 5);
        in.cutAheadTicks = any(0, 7);
        in.cutFadeOut = any(0, 1) != 0;
        in.sustainTicks = any(0, 255);
        in.playlistSpeed = any(0, 3);
        for (auto& e : in.playlist) {
            e.waveform = any(0, 4);
            e.commands = {any(0, 7), any(0, 7)};
            e.params = {any(0, 255), any(0, 255)};
            e.note = any(0, 63);
        }
    }
}

void Mutate(std::vector<uint8_t>& bytes, std::mt19937& rng) {
    auto any = [&](size_t high) { return std::uniform_int_distribution<size_t>(0, high)(rng); };
    for (size_t n = any(6); n > 0; --n) bytes[any(bytes.size() - 1)] = uint8_t(any(255));
    if (any(7) == 0) bytes.resize(any(bytes.size()));
}

void PlayAndCheck(Sequencer& seq, int32_t ticks) {
    for (int32_t t = 0; t < ticks; ++t) {
        seq.Tick();
        for (const Channel& ch : seq.channels) {
            ASSERT_GE(ch.outVolume, 0);
            ASSERT_LE(ch.outVolume, 64);
            ASSERT_TRUE(ch.outPeriod == 0 || (ch.outPeriod >= 113 && ch.outPeriod <= 3424))
                << ch.outPeriod;
            ASSERT_EQ(ch.waveBuffer[640], ch.waveBuffer[0]);
        }
        ASSERT_GE(seq.position, 0);
        ASSERT_LT(seq.position, seq.module.positionCount);
        ASSERT_LT(seq.row, seq.module.trackLength);
    }
}

TEST(MusicRobustness, RandomAndBrokenModulesPlaySafely) {
    int loaded = 0;
    for (uint32_t seed = 0; seed < 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        ModuleFile song = RandomValidModule(seed);
        if (seed % 4 != 0) PushPastLimits(song, rng);
        std::vector<uint8_t> bytes = Serialize(song);
        if (seed % 2 != 0) Mutate(bytes, rng);

        Sequencer seq;
        seq.AttachWaveBank(&SharedWaveBank());
        if (!seq.LoadModule(bytes.data(), int32_t(bytes.size()))) {
            EXPECT_EQ(seq.StartSong(0), 0);
            seq.Tick();
            continue;
        }
        ++loaded;
        for (int32_t n = 0; n <= seq.module.subsongCount; ++n) {
            ASSERT_EQ(seq.StartSong(n), 1);
            PlayAndCheck(seq, 1500);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(loaded, 200);
}

}  // namespace
