/*
 * Drives a channel tick by tick and pins its envelope, period, waveform, filter and playlist
 * behaviour to exact numbers. Song-level tests build a small ModuleFile, wrap it in a SongPlayer
 * and call seq.Tick(), so that the row and instrument logic sets up the channel. Channel-level
 * tests use Fixture instead: they write the channel's fields by hand and mostly run the update and
 * commit steps directly. Expected samples are described as a set of the shared wave bank, an
 * offset in it and a stride, and are compared with the channel's own buffers.
 */
#include "music/channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "music/authoring/module_file.h"
#include "song_player.h"

namespace {

using Step = ModuleFile::Step;

// A filter position of 32 selects this set, which is why Fixture starts its channel there.
const int8_t* Unfiltered(int32_t offset) { return SharedWaveBank().Set(unfilteredSet) + offset; }

// Instrument 1 starts with note 25 on channel 0 at row 0 of a 32-row track.
ModuleFile InstrumentSong(const ModuleFile::Instrument& instrument) {
    // Track 0 stays empty for the other three channels. Track 1 lists just row 0, so a test can
    // append row 1 with push_back.
    return ModuleFile{.trackLength = 32,
                      .positions = {{.track = {1, 0, 0, 0}}},
                      .tracks = {{}, {{.note = 25, .instrument = 1}}},
                      .instruments = {instrument}};
}

// Levels are volumes times 256, so volume 64 reads 16384. Each is taken after its tick: the first
// element is the level at the end of tick one, not the starting level.
std::vector<int32_t> EnvelopeLevels(const ModuleFile::Instrument& instrument, int ticks) {
    SongPlayer p(InstrumentSong(instrument));
    std::vector<int32_t> levels;
    for (int t = 0; t < ticks; ++t) {
        p.seq.Tick();
        levels.push_back(p[0].envelopeLevel);
    }
    return levels;
}

TEST(Channel, ResetIsSilentWithFullChannelVolume) {
    Channel ch;
    ch.outVolume = 7;
    ch.waveBuffer[3] = 9;
    ch.squareBuffer[5] = 1;
    // Any non-null pointer will do: the test compares it with nullptr after the reset and does not
    // dereference it.
    ch.instrument = reinterpret_cast<const Instrument*>(&ch);
    ch.Reset();
    EXPECT_EQ(ch.outVolume, 0);
    EXPECT_EQ(ch.channelVolume, 64);
    EXPECT_EQ(ch.instrument, nullptr);
    EXPECT_EQ(ch.waveBuffer[3], 0);
    EXPECT_EQ(ch.squareBuffer[5], 0);
}

// The last tick of a phase lands on its target instead of adding one more step. Five attack ticks
// to 16384 step by 3276, which would end at 16380, yet the fifth level must be 16384. The decay to
// 50 * 256 = 12800 steps by -716 and must end on 12800, not 12804.
TEST(ChannelEnvelope, PhasesEndExactlyOnTheirLevels) {
    EXPECT_EQ(EnvelopeLevels({.attackTicks = 1,
                              .attackVolume = 64,
                              .decayTicks = 1,
                              .decayVolume = 64,
                              .sustainTicks = 1,
                              .releaseTicks = 1,
                              .releaseVolume = 48},
                             6),
              (std::vector<int32_t>{16384, 16384, 16384, 12288, 12288, 12288}));
    // The steps truncate toward zero: -716, not -717.
    EXPECT_EQ(
        EnvelopeLevels({.attackTicks = 5, .attackVolume = 64, .decayTicks = 5, .decayVolume = 50},
                       10),
        (std::vector<int32_t>{3276, 6552, 9828, 13104, 16384, 15668, 14952, 14236, 13520, 12800}));
}

TEST(ChannelEnvelope, FadingCutOfZeroTicksReachesTheReleaseLevel) {
    ModuleFile song = InstrumentSong(
        {.attackTicks = 1, .attackVolume = 64, .releaseVolume = 16, .cutFadeOut = true});
    song.tracks[1][0].command = 0xE;
    song.tracks[1][0].param = 0xC1;  // the instrument's fade replaces EC's silencing
    SongPlayer p(song);
    p.seq.Tick();
    // The first tick runs the attack to full level; the cut's parameter 1 names the second tick,
    // as ticks count from 0. With no fade length to spread over, the level must jump straight to
    // the target.
    p.seq.Tick();
    EXPECT_EQ(p[0].envelopeLevel, 16 * 256);
    EXPECT_EQ(p[0].noteVolume, 64);
}

// The look-ahead cut sees the next row's instrument and fades over the last
// cutAheadTicks ticks of the row.
TEST(ChannelEnvelope, LookAheadCutFadesBeforeTheNextInstrument) {
    ModuleFile song = InstrumentSong({.attackTicks = 1,
                                      .attackVolume = 64,
                                      .decayTicks = 1,
                                      .decayVolume = 64,
                                      .sustainTicks = 200,
                                      .releaseVolume = 0,
                                      .cutFadeOut = true,
                                      .cutAheadTicks = 2});
    // Row 1 names an instrument but no note, and that is enough to trigger the cut.
    song.tracks[1].push_back({.instrument = 1});
    SongPlayer p(song);
    std::vector<int32_t> levels;
    // Six ticks make up row 0. The level holds for four, then loses 8192 on each of the last two
    // and is 0 before row 1 begins.
    for (int t = 0; t < 6; ++t) {
        p.seq.Tick();
        levels.push_back(p[0].envelopeLevel);
    }
    EXPECT_EQ(levels, (std::vector<int32_t>{16384, 16384, 16384, 16384, 8192, 0}));
    EXPECT_EQ(p[0].fadeTicks, 2);
}

struct Fixture {
    Fixture() : p(SilentSong()) {
        ch.filterLevel = 32;
        p.seq.Tick();  // loads the position
    }
    // Bypasses Tick and runs channel 0 alone. The commit comes second because it hands over what
    // the update has just computed.
    void Update() {
        p.seq.UpdateChannel(0);
        p.seq.CommitChannel(0);
    }
    // Must be declared before ch: members are initialised in declaration order, and ch refers to a
    // channel inside p.
    SongPlayer p;
    Channel& ch = p[0];
};

// The right shift rounds toward minus infinity, so -510 gives -4 where a division by 128 would
// give -3. The phase wraps at 64: 48 + 32 = 80 becomes 16.
TEST(ChannelUpdate, VibratoShiftsArithmetically) {
    Fixture f;
    f.ch.vibratoDepth = 2;
    f.ch.vibratoSpeed = 32;
    f.ch.vibratoPhase = 16;
    f.Update();
    EXPECT_EQ(f.ch.vibratoOffset, 3);  // 510 >> 7
    EXPECT_EQ(f.ch.vibratoPhase, 48);
    f.Update();
    EXPECT_EQ(f.ch.vibratoOffset, -4);  // -510 >> 7
    EXPECT_EQ(f.ch.vibratoPhase, 16);
}

TEST(ChannelUpdate, PeriodFromNotesAndOffsets) {
    struct Case {
        int32_t trackNote, transpose, playlistNote, fixedNote, slideOffset, playlistSlideOffset;
        int32_t period;
    };
    // The note is track note + transpose + playlist note - 1, so 25 + 0 + 1 - 1 plays note 25.
    // Slide offsets are added to its period and the sum is held to 113..3424: from note 1's 3424,
    // a slide of -1000 gives 2424, while +1000 is cut back to 3424.
    const Case cases[] = {
        {25, 0, 1, 0, 0, 0, 856},
        {3, 9, 47, 1, 500, 0, 240},   // fixed: track note, transpose and slide ignored
        {60, 10, 1, 0, 0, 0, 113},    // above 60 plays note 60
        {1, -5, 1, 0, 0, 0, 113},     // note 0 has period 0, raised by the clamp
        {1, -5, 1, 0, 200, 50, 250},  // unless the offsets lift it
        {1, 0, 1, 0, -1000, 0, 2424},
        {1, 0, 1, 0, 1000, 0, 3424},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.ch.trackNote = c.trackNote;
        f.ch.transpose = c.transpose;
        f.ch.playlistNote = c.playlistNote;
        f.ch.fixedNote = c.fixedNote;
        f.ch.slideOffset = c.slideOffset;
        f.ch.playlistSlideOffset = c.playlistSlideOffset;
        f.ch.periodChanged = 1;
        f.Update();
        EXPECT_EQ(f.ch.outPeriod, c.period) << c.trackNote << " " << c.transpose;
    }
}

// computedPeriod is worked out without the flag, but outPeriod waits for it. The handover uses the
// flag up, so the later change to note 37 leaves 856 in place.
TEST(ChannelUpdate, PeriodIsHandedOverOnlyWhenFlagged) {
    Fixture f;
    f.ch.trackNote = 25;
    f.ch.playlistNote = 1;
    f.Update();
    EXPECT_EQ(f.ch.computedPeriod, 856);
    EXPECT_EQ(f.ch.outPeriod, 0);
    f.ch.periodChanged = 1;
    f.Update();
    EXPECT_EQ(f.ch.outPeriod, 856);
    f.ch.trackNote = 37;
    f.Update();
    EXPECT_EQ(f.ch.outPeriod, 856);
}

// Square X - 1 of the set, resampled to the wave length; width 0 names the
// 128-sample sawtooth just before square 0. Out-of-range widths are held to
// 0..64 in 128-sample units.
TEST(ChannelUpdate, SquareWaveforms) {
    struct Case {
        int32_t waveLength, width;
        int32_t source;  // offset in the unfiltered set
        int32_t stride;
    };
    // The width is shifted left by 5 - waveLength, and a result X above 32 mirrors to 64 - X.
    // Width 40 at wave length 5 becomes 24, which is square 23. Width 8 at wave length 3 becomes 8
    // << 2 = 32, which is square 31, read with stride 128 / 32 = 4.
    const Case cases[] = {
        {5, 40, squareGroup + 23 * squareLength, 1},
        {3, 8, squareGroup + 31 * squareLength, 4},
        {5, 0, sawtoothGroup + 124, 1},
        {5, 64, sawtoothGroup + 124, 1},
        {5, 1, squareGroup, 1},
        {5, 200, sawtoothGroup + 124, 1},  // past the top
        {5, -3, sawtoothGroup + 124, 1},   // walked below 0
        {2, 64, sawtoothGroup + 124, 8},   // width kept from a 128-sample wave
    };
    for (const Case& c : cases) {
        Fixture f;
        f.ch.waveform = 2;
        f.ch.waveLength = c.waveLength;
        f.ch.squareWidth = c.width;
        f.Update();
        const int32_t length = 4 << c.waveLength;
        for (int32_t i = 0; i < length; ++i)
            ASSERT_EQ(f.ch.squareBuffer[i], Unfiltered(c.source)[i * c.stride])
                << c.width << " " << i;
        // 640 is a multiple of each wave length from 4 to 128 samples, so the loop repeats without
        // a seam.
        for (int32_t i = 0; i < 640; ++i)
            ASSERT_EQ(f.ch.waveBuffer[i], f.ch.squareBuffer[i % length]) << i;
        EXPECT_EQ(f.p.seq.waveSources[2], f.ch.squareBuffer);
    }
}

TEST(ChannelUpdate, WaveformFillsTheLoop) {
    Fixture f;
    f.ch.waveform = 0;
    f.ch.waveLength = 3;
    f.ch.waveChanged = 1;
    f.Update();
    // Index 640 lies one past the loop and repeats its first sample.
    for (int32_t i = 0; i < 641; ++i)
        ASSERT_EQ(f.ch.waveBuffer[i], Unfiltered(triangleGroup + 28)[i % 32]) << i;
    // waveChanged is not raised again here, yet the loop must show the new waveform and filter
    // position.
    f.ch.waveform = 1;
    f.ch.filterLevel = 1;
    f.Update();
    // The 32-sample wave starts at 28 in its group, after the waves of 4, 8 and 16 samples.
    const int8_t* sawtooth = SharedWaveBank().Set(0) + sawtoothGroup + 28;
    for (int32_t i = 0; i < 641; ++i) ASSERT_EQ(f.ch.waveBuffer[i], sawtooth[i % 32]) << i;
}

TEST(ChannelUpdate, EveryWaveLengthRepeatsAcrossTheWholeLoop) {
    for (int32_t w = 0; w <= 5; ++w) {
        Fixture f;
        f.ch.waveform = 0;
        f.ch.waveLength = w;
        f.ch.waveChanged = 1;
        f.Update();
        const int8_t* wave = Unfiltered(triangleGroup + WaveOffsetTable[size_t(w)]);
        for (int32_t i = 0; i < 641; ++i)
            ASSERT_EQ(f.ch.waveBuffer[i], wave[i % (4 << w)]) << w << " " << i;
    }
}

// The square's source is always the channel's own buffer: only its content
// tells that the loop must be written again.
TEST(ChannelUpdate, LoopFollowsANewSquareInTheSameBuffer) {
    Fixture f;
    f.ch.waveform = 2;
    f.ch.waveLength = 3;
    f.ch.squareWidth = 2;
    f.Update();
    // A copy is needed because the next update overwrites the buffer. Width 2 selects square 7 and
    // width 7 square 27; unless their samples differ, the loop check would prove nothing.
    const std::vector<int8_t> first(f.ch.squareBuffer, f.ch.squareBuffer + 32);
    f.ch.squareWidth = 7;
    f.Update();
    ASSERT_NE(std::memcmp(first.data(), f.ch.squareBuffer, 32), 0);
    for (int32_t i = 0; i < 641; ++i) ASSERT_EQ(f.ch.waveBuffer[i], f.ch.squareBuffer[i % 32]) << i;
}

// A square played on tick after tick is resampled again only when its
// source changed: each of the filter position, the width and the wave
// length must reach both the square and the loop.
TEST(ChannelUpdate, SquareAndLoopFollowEachChangeOfTheSource) {
    struct Case {
        const char* change;
        int32_t filterLevel, waveLength, width;
        int32_t set, square, stride;
    };
    // Width 2 at wave length 3 is 2 << 2 = 8, square 7. The last case reaches the same square
    // through 4 << 1 = 8, but with stride 2 instead of 4, so comparing the square's number alone
    // would miss the change.
    const Case cases[] = {
        {"none", 32, 3, 2, unfilteredSet, 7, 4},
        {"filter", 1, 3, 2, 0, 7, 4},
        {"width", 32, 3, 3, unfilteredSet, 11, 4},
        {"wave length, same square", 32, 4, 4, unfilteredSet, 7, 2},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.ch.waveform = 2;
        f.ch.waveLength = 3;
        f.ch.squareWidth = 2;
        f.Update();
        // The repeated update brings the channel to the state where nothing changed, from which
        // each case then departs.
        f.Update();
        f.ch.filterLevel = c.filterLevel;
        f.ch.waveLength = c.waveLength;
        f.ch.squareWidth = c.width;
        f.Update();
        const int32_t length = 4 << c.waveLength;
        const int8_t* square = SharedWaveBank().Set(c.set) + squareGroup + c.square * squareLength;
        for (int32_t i = 0; i < length; ++i)
            ASSERT_EQ(f.ch.squareBuffer[i], square[i * c.stride]) << c.change << " " << i;
        for (int32_t i = 0; i < 641; ++i)
            ASSERT_EQ(f.ch.waveBuffer[i], square[i % length * c.stride]) << c.change << " " << i;
    }
}

// Position n uses set n - 1, held to 0..62: 200 ends at set 62, and -7 at set 0.
TEST(ChannelUpdate, FilterPositionsOutsideTheBankUseItsEnds) {
    struct Case {
        int32_t level, set;
    };
    for (const Case& c : {Case{0, 0}, Case{-7, 0}, Case{63, 62}, Case{64, 62}, Case{200, 62}}) {
        Fixture f;
        f.ch.waveform = 1;
        f.ch.waveChanged = 1;
        f.ch.filterLevel = c.level;
        f.Update();
        EXPECT_EQ(f.ch.waveSource, SharedWaveBank().Set(c.set) + sawtoothGroup) << c.level;
    }
}

// The offset is masked from the seed before the seed advances, so seed 0 gives 0 first. The mask
// clears bits 0, 8 and 9, which leaves even offsets in 0..254 or 1024..1278.
TEST(NoiseGenerator, OffsetsFromSeedZero) {
    EXPECT_EQ(AdvanceNoiseSeed(0), -1744046074);
    std::vector<int32_t> offsets;
    for (int32_t seed = 0; offsets.size() < 8; seed = AdvanceNoiseSeed(seed))
        offsets.push_back(seed & 0x4FE);
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 6, 1038, 1050, 162, 1050, 1050, 80}));
}

// Noise takes a new offset every tick; channels draw in order 0..3.
TEST(ChannelUpdate, NoiseChannelsTakeConsecutiveOffsets) {
    Fixture f;
    for (Channel& ch : f.p.seq.channels) {
        ch.waveform = 3;
        ch.filterLevel = 32;
    }
    // Set after Fixture's own tick, so that the draws below start from a known seed.
    f.p.seq.noiseSeed = 0;
    const int32_t expected[] = {0, 6, 1038, 1050, 162, 1050, 1050, 80};
    for (int tick = 0; tick < 2; ++tick) {
        f.p.seq.Tick();
        for (int c = 0; c < 4; ++c) {
            const int8_t* noise = Unfiltered(noiseOffset) + expected[tick * 4 + c];
            EXPECT_EQ(f.p[c].waveSource, noise) << c;
            EXPECT_EQ(std::memcmp(f.p[c].waveBuffer, noise, 640), 0) << c;
            // Noise does not repeat within the loop, so the extra sample must be the loop's first
            // one, not the next one in the bank.
            EXPECT_EQ(f.p[c].waveBuffer[640], noise[0]) << c;
        }
    }
}

TEST(ChannelUpdate, FilterModulationSpeeds) {
    struct Case {
        int32_t speed;
        std::vector<int32_t> levels;
    };
    // From position 32, speed 0 moves five positions a tick and speed 2 three. Speeds 3 and 4 move
    // one, and at speed 5 a step lasts two ticks.
    const Case cases[] = {
        {0, {37, 42, 47}}, {2, {35, 38, 41}}, {3, {33, 34, 35}},
        {4, {33, 34, 35}}, {5, {33, 33, 34}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.ch.filterActive = 1;
        f.ch.filterStep = 1;
        f.ch.filterLow = 1;
        f.ch.filterHigh = 63;
        f.ch.filterSpeed = c.speed;
        std::vector<int32_t> levels;
        for (size_t t = 0; t < c.levels.size(); ++t) {
            f.Update();
            levels.push_back(f.ch.filterLevel);
        }
        EXPECT_EQ(levels, c.levels) << c.speed;
    }
}

// Entering from outside, the walk passes the first bound it meets and then
// bounces between the two.
TEST(ChannelUpdate, FilterWalkEntersThenBounces) {
    Fixture f;
    f.ch.filterActive = 1;
    f.ch.filterStart = 1;
    f.ch.filterLow = 10;
    f.ch.filterHigh = 20;
    f.ch.filterSpeed = 3;
    std::vector<int32_t> levels, expected;
    // Fixture starts at 32, above the range, so the walk goes down through 20 without turning. It
    // turns at 10 and then at 20, playing each bound once per turn.
    for (int32_t v = 31; v >= 10; --v) expected.push_back(v);
    for (int32_t v = 11; v <= 20; ++v) expected.push_back(v);
    for (int32_t v = 19; v >= 10; --v) expected.push_back(v);
    for (size_t t = 0; t < expected.size(); ++t) {
        f.Update();
        levels.push_back(f.ch.filterLevel);
    }
    EXPECT_EQ(levels, expected);
}

TEST(ChannelPlaylist, SpeedZeroAndOneRunAnEntryPerTick) {
    struct Case {
        int speed;
        std::vector<int32_t> notes;
    };
    // Past the last entry its note stays, hence the second 3. Speed 2 holds each entry for two
    // ticks.
    for (const Case& c : {Case{0, {1, 2, 3, 3}}, Case{1, {1, 2, 3, 3}}, Case{2, {1, 1, 2, 2}}}) {
        ModuleFile::Instrument in{.playlistSpeed = c.speed,
                                  .playlist = {{.note = 1}, {.note = 2}, {.note = 3}}};
        SongPlayer p(InstrumentSong(in));
        std::vector<int32_t> notes;
        for (size_t t = 0; t < c.notes.size(); ++t) {
            p.seq.Tick();
            notes.push_back(p[0].playlistNote);
        }
        EXPECT_EQ(notes, c.notes) << c.speed;
    }
}

TEST(ChannelPlaylist, ModulationSwitches) {
    struct Case {
        int32_t revision, param;
        int32_t squareActive, squareStep, filterActive, filterStep;
    };
    // In revision 1 the parameter's low digit drives the square and the high digit the filter: 1
    // steps up, F steps down, and 0 leaves that part off. Parameter 00 is the exception and starts
    // the square upward; revision 0 does the same even for FF.
    const Case cases[] = {
        {1, 0x0F, 1, -1, 0, 0}, {1, 0x11, 1, 1, 1, 1}, {1, 0xF0, 0, 0, 1, -1},
        {1, 0x00, 1, 1, 0, 0},  {0, 0xFF, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.p.seq.module.revision = c.revision;
        f.p.seq.RunPlaylistCommand(0, 4, c.param);
        EXPECT_EQ(f.ch.squareActive, c.squareActive) << std::hex << c.param;
        EXPECT_EQ(f.ch.squareStart, c.squareActive) << std::hex << c.param;
        EXPECT_EQ(f.ch.squareStep, c.squareStep) << std::hex << c.param;
        EXPECT_EQ(f.ch.filterActive, c.filterActive) << std::hex << c.param;
        EXPECT_EQ(f.ch.filterStart, c.filterActive) << std::hex << c.param;
        EXPECT_EQ(f.ch.filterStep, c.filterStep) << std::hex << c.param;
    }
}

// Command 5 and 7 override the index and wait just set for the entry read;
// command 3 is skipped once after track command 9.
TEST(ChannelPlaylist, CommandsActOnTheEntryJustRead) {
    ModuleFile::Instrument in{.waveLength = 5,
                              .playlist = {{.commands = {5, 7}, .params = {2, 3}},
                                           {.note = 9},
                                           {.note = 11, .commands = {3, 0}, .params = {50, 0}}}};
    ModuleFile song = InstrumentSong(in);
    song.tracks[1][0].command = 9;
    song.tracks[1][0].param = 20;
    SongPlayer p(song);
    p.seq.Tick();
    EXPECT_EQ(p[0].playlistIndex, 2);
    EXPECT_EQ(p[0].playlistWait, 3);
    EXPECT_EQ(p[0].squareWidth, 20);
    // The wait of 3 delays entry 2 until the third further tick, and the jump has skipped the
    // entry with note 9.
    for (int t = 0; t < 3; ++t) p.seq.Tick();
    EXPECT_EQ(p[0].playlistNote, 11);
    EXPECT_EQ(p[0].squareWidth, 20);  // held by command 9
    EXPECT_EQ(p[0].holdSquareWidth, 0);
}

// Equal bounds: the walk enters, passes the bound and never meets one
// again. Past width 64 it keeps playing the edge of the table.
TEST(ChannelGuards, RunawaySquareWalkStaysOnTheTable) {
    ModuleFile::Instrument in{.waveLength = 5,
                              .squareLow = 32,
                              .squareHigh = 32,
                              .squareSpeed = 1,
                              .playlist = {{.waveform = 3, .commands = {3, 4}, .params = {10, 0}}}};
    SongPlayer p(InstrumentSong(in));
    for (int t = 0; t < 100; ++t) p.seq.Tick();
    EXPECT_GT(p[0].squareWidth, 64);
    // A width above 64 is held to 64, which mirrors to 0 and so names the 128-sample sawtooth.
    EXPECT_EQ(std::memcmp(p[0].squareBuffer, Unfiltered(sawtoothGroup + 124), 128), 0);
}

// Before any instrument the filter position is 0 and the wave length 0, so
// command 9's width 7 is 224 in 128-sample units.
TEST(ChannelGuards, SquareCommandBeforeAnyInstrument) {
    ModuleFile song{.trackLength = 4,
                    .positions = {{.track = {1, 0, 0, 0}}},
                    .tracks = {{}, {{.command = 9, .param = 255}}}};
    SongPlayer p(song);
    p.seq.Tick();
    const int8_t* sawtooth = SharedWaveBank().Set(0) + sawtoothGroup + 124;
    // The 224 is held to 64 and mirrors to the sawtooth; taking 4 samples out of 128 gives the
    // stride of 32.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p[0].squareBuffer[i], sawtooth[i * 32]) << i;
    EXPECT_EQ(p[0].waveform, 2);
    EXPECT_EQ(p[0].outVolume, 0);
}

}  // namespace
