// The intro's song: its source compiles to the committed module, and the
// module has the shape the intro's start-up relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "music/authoring/module_file.h"
#include "music/authoring/song_notation.h"
#include "music/sequencer.h"
#include "tests/support/files.h"

namespace {

std::vector<uint8_t> SongBytes() { return ReadResource("song.qmod"); }

TEST(Song, SourceCompilesToTheCommittedModule) {
    EXPECT_EQ(Serialize(ReadSongNotation(ReadText(QUARN_SOURCE_DIR "/resources/song.txt"))),
              SongBytes());
}

TEST(Song, DecompilingAndCompilingGivesTheSameBytes) {
    const auto bytes = SongBytes();
    EXPECT_EQ(Serialize(ReadSongNotation(WriteSongNotation(Parse(bytes)))), bytes);
}

TEST(Song, HasTheShapeTheIntroLoads) {
    const auto bytes = SongBytes();
    ASSERT_EQ(bytes.size(), 2983u);
    const ModuleFile song = Parse(bytes);
    EXPECT_EQ(song.revision, 1);
    EXPECT_EQ(song.tickMultiplier, 1);
    EXPECT_EQ(song.positions.size(), 28u);
    EXPECT_EQ(song.restartPosition, 0);
    EXPECT_EQ(song.trackLength, 32);
    EXPECT_EQ(song.tracks.size(), 21u);
    EXPECT_TRUE(song.trackZeroStored);
    EXPECT_EQ(song.instruments.size(), 18u);
    EXPECT_TRUE(song.subsongs.empty());
    EXPECT_EQ(FindBrokenLimit(song), std::nullopt);

    // The last playlist entry ends where the names area begins.
    EXPECT_EQ(NamesOffset(song), 2914);
    EXPECT_EQ(bytes[4] << 8 | bytes[5], 2914);
    const std::vector<uint8_t> names(bytes.begin() + 2914, bytes.end());
    EXPECT_EQ(std::count(names.begin(), names.end(), 0), 19);
    EXPECT_EQ(names.back(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(names.data())), song.name);
}

// One pass is 28 positions of 32 rows of 6 ticks; every channel must be heard
// through most of it, and the pass must end back at the start.
TEST(Song, EveryChannelPlaysThroughMostOfAPassThatEndsAtTheStart) {
    const auto bytes = SongBytes();
    Sequencer sequencer;
    sequencer.AttachWaveBank(nullptr);
    ASSERT_EQ(sequencer.LoadModule(bytes.data(), static_cast<int32_t>(bytes.size())), 1);
    ASSERT_EQ(sequencer.StartSong(0), 1);
    constexpr int passTicks = 28 * 32 * 6;
    int sounding[4] = {};
    for (int tick = 0; tick < passTicks; ++tick) {
        sequencer.Tick();
        for (int c = 0; c < 4; ++c) {
            sounding[c] +=
                sequencer.channels[c].outVolume > 0 && sequencer.channels[c].outPeriod > 0;
        }
        if (tick >= 5 && tick + 1 < passTicks) {  // row 0 lasts ticks 0..4
            ASSERT_FALSE(sequencer.position == 0 && sequencer.row == 0) << tick;
        }
    }
    for (int c = 0; c < 4; ++c) EXPECT_GT(sounding[c], passTicks * 6 / 10) << "channel " << c;
    EXPECT_EQ(sequencer.position, 0);
    EXPECT_EQ(sequencer.row, 0);
}

}  // namespace
