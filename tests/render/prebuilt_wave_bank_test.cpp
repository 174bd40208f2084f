#include "render/prebuilt_wave_bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/support/files.h"
#include "render/module_player.h"

namespace {

// The bank compiled into the tool is the one the intro generates as it
// starts, byte for byte, and the tool's sequencers play it.
TEST(PrebuiltWaveBank, IsTheBankBuildMakesAndTheOneCommandsPlay) {
    const auto built = MakeWaveBank();
    EXPECT_EQ(std::memcmp(prebuiltWaveBank.samples, built->samples, waveBankSize), 0);
    EXPECT_EQ(LoadSequencer(ReadResource("song.qmod"), "song.qmod")->waveBank, &prebuiltWaveBank);
}

}  // namespace
