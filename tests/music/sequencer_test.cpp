/*
 * Plays small songs through a Sequencer one tick at a time and compares channel, row and position
 * state with values worked out by hand. Song builds an empty song, a test writes steps into its
 * tracks, and SongPlayer serialises, loads and starts it, so edits to the song must come before
 * the player is built. From there p.seq.Tick() moves time on and p[c] reads channel c. Unless a
 * command changes the speed, a row lasts six ticks.
 */
#include "music/sequencer.h"

#include <gtest/gtest.h>

#include <vector>

#include "music/authoring/module_file.h"
#include "song_player.h"

namespace {

using Step = ModuleFile::Step;

// A song of `positions` positions, position p playing track p + 1 on
// channel 0, every track `rows` long; the tracks start empty.
ModuleFile Song(int positions, int rows) {
    // Track 0 goes in first as an entry without steps, so the track appended for position p gets
    // index p + 1.
    ModuleFile song{.trackLength = rows, .tracks = {{}}};
    for (int p = 0; p < positions; ++p) {
        song.positions.push_back({.track = {p + 1, 0, 0, 0}});
        song.tracks.push_back(std::vector<Step>(size_t(rows)));
    }
    return song;
}

TEST(SequencerTick, FirstTickLoadsPositionAndReadsRowZero) {
    ModuleFile song = Song(2, 4);
    song.positions[0] = {.track = {1, 2, 0, 1}, .transpose = {0, -1, 5, 12}};
    song.positions[1] = {.track = {2, 0, 1, 2}};
    song.tracks[1][0] = {.note = 13};
    song.tracks[2][0] = {.note = 14};
    SongPlayer p(song);
    p.seq.Tick();
    // trackNote is the note as written in the track, before transposition: channel 3 has transpose
    // 12 and still reports 13. aheadTrack comes from position 1, although position 0 has only
    // begun.
    const int32_t tracks[] = {1, 2, 0, 1}, transposes[] = {0, -1, 5, 12}, ahead[] = {2, 0, 1, 2},
                  notes[] = {13, 14, 0, 13};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(p[c].trackNumber, tracks[c]) << c;
        EXPECT_EQ(p[c].transpose, transposes[c]) << c;
        EXPECT_EQ(p[c].aheadTrack, ahead[c]) << c;
        EXPECT_EQ(p[c].trackNote, notes[c]) << c;
    }
    // The tick that reads a row uses up one of its six ticks, which leaves 5.
    EXPECT_EQ(p.seq.rowCountdown, 5);
    EXPECT_EQ(p.seq.loadPositionPending, 0);
    EXPECT_EQ(p.seq.row, 0);
}

// Rows are read every 6 ticks; row 31 of position 0 is followed by row 0 of
// position 1 on tick 192.
TEST(SequencerTick, RowsAdvanceEverySixTicksAndPositionsFollow) {
    ModuleFile song = Song(2, 32);
    // Position 0 rises from 1 to 32 and position 1 falls from 60, so the change of position shows
    // as a leap from 32 to 60. The last tick, 199, falls in read row 33 and expects 60 - 1 = 59.
    for (int r = 0; r < 32; ++r) {
        song.tracks[1][size_t(r)].note = r + 1;
        song.tracks[2][size_t(r)].note = 60 - r;
    }
    SongPlayer p(song);
    for (int t = 0; t < 200; ++t) {
        p.seq.Tick();
        const int readRow = t / 6;
        const int expected = readRow < 32 ? readRow + 1 : 60 - (readRow - 32);
        ASSERT_EQ(p[0].trackNote, expected) << "tick " << t;
    }
    EXPECT_EQ(p.seq.position, 1);
}

TEST(SequencerTick, EndOfListContinuesAtRestartLookingAheadToPositionZero) {
    // With one row per track, each row read is a new position, and ticks 0, 6, 12, 18 and 24
    // sample five of them. Position p plays track p + 1, hence the - 1 below. At position 2 the
    // look-ahead names position 0, while play goes on at restartPosition 1.
    ModuleFile song = Song(3, 1);
    song.restartPosition = 1;
    SongPlayer p(song);
    std::vector<int32_t> positions, ahead;
    for (int t = 0; t < 30; ++t) {
        p.seq.Tick();
        if (t % 6 == 0) {
            positions.push_back(p[0].trackNumber - 1);
            ahead.push_back(p[0].aheadTrack - 1);
        }
    }
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 1, 2, 1, 2}));
    EXPECT_EQ(ahead, (std::vector<int32_t>{1, 2, 0, 2, 0}));
}

// What one row of commands in channels 0 and 1 makes of the next position and row.
TEST(SequencerTick, JumpsAndBreaks) {
    struct Case {
        const char* what;
        int positions;
        Step first, second;
        int32_t position, row;
    };
    // Parameters read as decimal digits: 0x01 then 0x23 give 1 * 100 + 23 = 123, which exists
    // among 124 positions but not among 100. D12 means row 12, and D32 falls outside rows 0 to 31,
    // so row 0 is used.
    const Case cases[] = {
        {"0 then B: hundreds from command 0",
         124,
         {.command = 0x0, .param = 0x01},
         {.command = 0xB, .param = 0x23},
         123,
         0},
        {"beyond the list restarts",
         100,
         {.command = 0x0, .param = 0x01},
         {.command = 0xB, .param = 0x23},
         0,
         0},
        {"B then 0: command 0 overwrites",
         124,
         {.command = 0xB, .param = 0x23},
         {.command = 0x0, .param = 0x01},
         1,
         0},
        {"0 alone does not break", 124, {.command = 0x0, .param = 0x05}, {}, 0, 1},
        {"D12", 3, {.command = 0xD, .param = 0x12}, {}, 1, 12},
        {"D32 is past the track", 3, {.command = 0xD, .param = 0x32}, {}, 1, 0},
    };
    for (const Case& c : cases) {
        ModuleFile song = Song(c.positions, 32);
        song.positions[0].track[1] = 1;
        song.tracks.push_back(std::vector<Step>(32));
        // The second command gets a track of its own at the end of the list, so no other position
        // plays it. Channel 0 is handled before channel 1, which makes `first` and `second` the
        // order of execution.
        song.positions[0].track[1] = int(song.tracks.size()) - 1;
        song.tracks[1][0] = c.first;
        song.tracks.back()[0] = c.second;
        SongPlayer p(song);
        // The sixth tick already moves position and row on, but the new row is not read until the
        // seventh, so its steps cannot disturb the result.
        for (int t = 0; t < 6; ++t) p.seq.Tick();
        EXPECT_EQ(p.seq.position, c.position) << c.what;
        EXPECT_EQ(p.seq.row, c.row) << c.what;
    }
}

TEST(SequencerTick, SpeedZeroReadsTheSameRowEveryTick) {
    ModuleFile song = Song(2, 4);
    song.tracks[1][0] = {.command = 0xF, .param = 0};
    song.positions[0].track[1] = 2;
    song.tracks[2][0] = {.command = 0xE, .param = 0xA1};  // note volume +1 per read
    SongPlayer p(song);
    // A volume equal to the tick number proves exactly one read of row 0 per tick; a skipped or
    // doubled read would put it out of step.
    for (int t = 1; t <= 20; ++t) {
        p.seq.Tick();
        EXPECT_EQ(p[1].noteVolume, t);
    }
    EXPECT_EQ(p.seq.row, 0);
    EXPECT_EQ(p.seq.position, 0);
}

// Command F changes the limit of EC and ED only for the channels after it.
TEST(SequencerTick, SpeedChangeReachesLaterChannelsOfTheRow) {
    ModuleFile song = Song(1, 4);
    song.positions[0].track = {1, 2, 2, 2};
    song.tracks.push_back(std::vector<Step>(4));
    // EC4 arms only while 4 is below the current speed. In p, channel 0 lowers the speed from 6 to
    // 3 first, so channels 1 to 3 arm nothing. In q, channel 0 reads EC4 while the speed is still
    // 6 and arms, and channel 2 comes after the change.
    song.tracks[1][0] = {.command = 0xF, .param = 3};
    song.tracks[2][0] = {.command = 0xE, .param = 0xC4};
    SongPlayer p(song);
    p.seq.Tick();
    for (int c = 1; c < 4; ++c) EXPECT_EQ(p[c].cutArmed, 0) << c;
    ModuleFile earlier = song;
    earlier.positions[0].track = {2, 1, 2, 2};
    SongPlayer q(earlier);
    q.seq.Tick();
    EXPECT_EQ(q[0].cutArmed, 1);
    EXPECT_EQ(q[2].cutArmed, 0);
}

TEST(SequencerStep, NoteCut) {
    struct Case {
        int param;
        std::vector<int32_t> volumes;  // noteVolume after each tick
        int32_t cutTicks;              // after the first tick
    };
    // The count drops on the first tick too, so C3 shows 2 after it, and the volume falls to 0 on
    // the fourth tick.
    const Case cases[] = {
        {0xC3, {64, 64, 64, 0, 0}, 2},
        {0xC0, {64, 64, 64, 64, 64}, 0},  // sets cutTicks 0, arms nothing
        {0xC6, {64, 64, 64, 64, 64}, 0},  // not below ticksPerRow: no effect
    };
    for (const Case& c : cases) {
        ModuleFile song = Song(1, 32);
        // Instrument numbers in steps start at 1, so this single default entry is instrument 1;
        // naming it sets noteVolume to 64.
        song.instruments = {{}};
        song.tracks[1][0] = {.note = 25, .instrument = 1, .command = 0xE, .param = c.param};
        SongPlayer p(song);
        std::vector<int32_t> volumes;
        for (int t = 0; t < 5; ++t) {
            p.seq.Tick();
            if (t == 0) {
                EXPECT_EQ(p[0].cutTicks, c.cutTicks) << std::hex << c.param;
            }
            volumes.push_back(p[0].noteVolume);
        }
        EXPECT_EQ(volumes, c.volumes) << std::hex << c.param;
    }
}

TEST(SequencerStep, NoteDelayStartsOnTheFourthTick) {
    ModuleFile song = Song(1, 32);
    song.instruments = {{}};
    song.tracks[1][0] = {.note = 25, .instrument = 1, .command = 0xE, .param = 0xD3};
    SongPlayer p(song);
    for (int t = 0; t < 6; ++t) {
        p.seq.Tick();
        // Until the delay runs out the channel keeps its earlier state, here no note and no
        // instrument.
        EXPECT_EQ(p[0].trackNote, t < 3 ? 0 : 25) << t;
        EXPECT_EQ(p[0].instrument != nullptr, t >= 3) << t;
        EXPECT_EQ(p[0].delayArmed, t < 3 ? 1 : 0) << t;
    }
}

TEST(SequencerStep, TonePortamentoKeepsTheTrackNote) {
    ModuleFile song = Song(1, 32);
    song.tracks[1][0] = {.note = 25};
    song.tracks[1][1] = {.note = 37, .command = 3, .param = 100};
    song.tracks[1][2] = {.note = 63, .command = 5};  // a note with no period: as note 60
    song.tracks[1][3] = {.note = 37};
    SongPlayer p(song);
    auto row = [&] {
        for (int t = 0; t < 6; ++t) p.seq.Tick();
    };
    row();
    EXPECT_EQ(p[0].trackNote, 25);
    p.seq.Tick();
    EXPECT_EQ(p[0].trackNote, 25);
    // Slides count from the period of the note being held: note 25 has 856 and note 37 has 428, so
    // the target is -428. The first step of -100 happens on the tick that reads the row.
    EXPECT_EQ(p[0].slideTarget, -(856 - 428));
    EXPECT_EQ(p[0].slideOffset, -100);
    for (int t = 1; t < 6; ++t) p.seq.Tick();
    EXPECT_EQ(p[0].slideOffset, -428);     // stops at the target
    EXPECT_EQ(p[0].outPeriod, 906 - 428);  // no playlist note: the period of note 24 is the base
    p.seq.Tick();
    // The base is still note 25, since the slide left trackNote alone: 113 - 856 = -743.
    EXPECT_EQ(p[0].slideTarget, -(856 - 113));
    EXPECT_EQ(p[0].slideSpeed, 100);  // param 0 keeps the speed
    for (int t = 1; t < 6; ++t) p.seq.Tick();
    // This tick reads row 3, where a note without a slide command replaces trackNote.
    p.seq.Tick();
    EXPECT_EQ(p[0].trackNote, 37);
}

TEST(SequencerStep, VolumeCommand) {
    struct Case {
        int param;
        int32_t noteVolume, channel0, channel1;
    };
    // The instrument sets noteVolume to 64 before the command acts. 0x20 sets it to 32; 0x50 sets
    // both checked channel volumes to 0x50 - 0x50 = 0; 0xA5 sets only its own channel's to 0xA5 -
    // 0xA0 = 5. 0x45, 0x95 and 0xE5 change none of the three values.
    const Case cases[] = {
        {0x20, 32, 64, 64}, {0x45, 64, 64, 64}, {0x50, 64, 0, 0},
        {0x95, 64, 64, 64}, {0xA5, 64, 5, 64},  {0xE5, 64, 64, 64},
    };
    for (const Case& c : cases) {
        ModuleFile song = Song(1, 32);
        song.instruments = {{}};
        song.tracks[1][0] = {.instrument = 1, .command = 0xC, .param = c.param};
        SongPlayer p(song);
        p.seq.Tick();
        EXPECT_EQ(p[0].noteVolume, c.noteVolume) << std::hex << c.param;
        EXPECT_EQ(p[0].channelVolume, c.channel0) << std::hex << c.param;
        EXPECT_EQ(p[1].channelVolume, c.channel1) << std::hex << c.param;
    }
}

TEST(SequencerStartSong, SubsongsAndRefusals) {
    ModuleFile song = Song(3, 4);
    // Subsong n, counted from 1, starts at entry n - 1 of this list, and subsong 0 at position 0.
    song.subsongs = {2, 1};
    SongPlayer p(song);
    EXPECT_EQ(p.seq.position, 0);
    EXPECT_EQ(p.seq.StartSong(1), 1);
    EXPECT_EQ(p.seq.position, 2);
    EXPECT_EQ(p.seq.StartSong(2), 1);
    EXPECT_EQ(p.seq.position, 1);
    p.seq.Tick();
    p.seq.noiseSeed = 1234;
    // With two subsongs, 3 is the first number out of range. A refused call must leave playback as
    // the tick above left it.
    EXPECT_EQ(p.seq.StartSong(3), 0);
    EXPECT_EQ(p.seq.StartSong(-1), 0);
    EXPECT_EQ(p.seq.rowCountdown, 5);  // unchanged
    // A successful start resets timing and volume, but the noise seed carries over.
    EXPECT_EQ(p.seq.StartSong(0), 1);
    EXPECT_EQ(p.seq.rowCountdown, 0);
    EXPECT_EQ(p.seq.ticksPerRow, 6);
    EXPECT_EQ(p.seq.globalVolume, 64);
    EXPECT_EQ(p.seq.loadPositionPending, 1);
    EXPECT_EQ(p.seq.noiseSeed, 1234);
}

}  // namespace
