// Plays a module described with ModuleFile in a Sequencer that shares one
// wave bank with every other test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "music/authoring/module_file.h"
#include "music/sequencer.h"

inline const WaveBank& SharedWaveBank() {
    static const std::unique_ptr<WaveBank> bank = MakeWaveBank();
    return *bank;
}

struct SongPlayer {
    explicit SongPlayer(const ModuleFile& song, int32_t subsong = 0) {
        seq.AttachWaveBank(&SharedWaveBank());
        const std::vector<uint8_t> bytes = Serialize(song);
        EXPECT_EQ(seq.LoadModule(bytes.data(), int32_t(bytes.size())), 1);
        EXPECT_EQ(seq.StartSong(subsong), 1);
    }
    Channel& operator[](int c) { return seq.channels[c]; }

    Sequencer seq;
};

// One position of track 0 on every channel, 32 empty rows.
inline ModuleFile SilentSong() {
    return ModuleFile{.trackLength = 32, .positions = {{}}, .tracks = {{}}};
}
