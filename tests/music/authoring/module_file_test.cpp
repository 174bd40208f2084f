/*
 * Checks the binary module format from both sides: Parse and Serialize against a byte fixture and
 * the model it stands for, then against modules generated from seeds. The refusal tests start from
 * a fresh copy of the fixture or a model, change it, and compare the exact message. Two kinds of
 * limit are kept apart: values that do not fit their stored fields are refused by Serialize, while
 * values that fit but break a playback rule are found by FindBrokenLimit, which also names the
 * place. The byte offsets used in the tests follow from the fixture's layout, so a change to the
 * fixture moves them.
 */
#include "music/authoring/module_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "music/module.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every field holds a distinct value, so a swapped or misplaced bit shows.
// Track 0 is not stored; the tick multiplier is 3.
const Bytes fixture = {'T',  'H',  'X',  0,    0x00, 0x38, 0xC0, 0x01, 0x00, 0x00, 0x02, 0x01,
                       0x01, 0x01,                                      // header
                       0x00, 0x00,                                      // sub-song 1 starts at 0
                       0x01, 0xFF, 0x00, 0x0C, 0x01, 0x80, 0x00, 0x7F,  // position 0
                       0x66, 0x1C, 0x40, 0xFF, 0xFF, 0xFF,              // track 1
                       0x40, 0x6D, 1,    2,    3,    4,    5,    6,    7,    0,    0,    0,
                       0x8A, 8,    0xB9, 11,   12,   13,   14,   0x32, 2,    1,   // instrument 1
                       0xD2, 0xEF, 0x11, 0x50,                                    // its playlist
                       's',  'o',  'n',  'g',  0,    'l',  'e',  'a',  'd',  0};  // names

// Several fields share bytes in the fixture. The step 0x66 0x1C 0x40 splits into 6, 6, 4 and 8
// bits: note 25, instrument 33, command 12, param 0x40. The filter speed 45 is split over two
// bytes: its low five bits, 13, are in 0x6D under wave length 5, and its top bit, 32, is in 0x8A
// above filter low 10. In the playlist entry 0xD2 0xEF the second command comes first: 6, then 4,
// waveform 5, the fixed-note bit and note 47.
const ModuleFile fixtureModel{
    .name = "song",
    .revision = 0,
    .tickMultiplier = 3,
    .trackZeroStored = false,
    .trackLength = 2,
    .subsongs = {0},
    .positions = {{.track = {1, 0, 1, 0}, .transpose = {-1, 12, -128, 127}}},
    .tracks = {{{}, {}},
               {{.note = 25, .instrument = 33, .command = 12, .param = 0x40},
                {.note = 63, .instrument = 63, .command = 15, .param = 255}}},
    .instruments = {{.name = "lead",
                     .volume = 64,
                     .waveLength = 5,
                     .attackTicks = 1,
                     .attackVolume = 2,
                     .decayTicks = 3,
                     .decayVolume = 4,
                     .sustainTicks = 5,
                     .releaseTicks = 6,
                     .releaseVolume = 7,
                     .filterLow = 10,
                     .filterHigh = 50,
                     .filterSpeed = 45,
                     .squareLow = 12,
                     .squareHigh = 13,
                     .squareSpeed = 14,
                     .vibratoDelay = 8,
                     .vibratoDepth = 9,
                     .vibratoSpeed = 11,
                     .cutFadeOut = true,
                     .cutAheadTicks = 3,
                     .playlistSpeed = 2,
                     .playlist = {{.note = 47,
                                   .fixedNote = true,
                                   .waveform = 5,
                                   .commands = {4, 6},
                                   .params = {0x11, 0x50}}}}}};

TEST(ModuleFile, FixtureParsesToEveryFieldAndSerialisesBack) {
    EXPECT_EQ(Parse(fixture), fixtureModel);
    EXPECT_EQ(Serialize(fixtureModel), fixture);
    // The names start at byte 56: 14 header bytes, 2 for the sub-song, 8 for the position, 6 for
    // track 1, 22 for the instrument and 4 for its playlist entry.
    EXPECT_EQ(NamesOffset(fixtureModel), 0x38);
}

TEST(ModuleFile, StoredTrackZeroIsWrittenLikeAnyOther) {
    ModuleFile model = fixtureModel;
    model.trackZeroStored = true;
    model.tracks[0] = {{.note = 1}, {}};
    const Bytes bytes = Serialize(model);
    ASSERT_EQ(bytes.size(), fixture.size() + 2 * stepSize);
    // The top bit of byte 6 means that track 0 is left out, so storing it turns 0xC0 into 0x40.
    // The bits for tick multiplier 3, kept as 2, stay as they were.
    EXPECT_EQ(bytes[6], 0x40);
    // A note fills the top six bits of a step's first byte, so note 1 is stored as 4.
    EXPECT_EQ(bytes[24], 1 << 2);  // track 0 directly after the positions
    EXPECT_EQ(Parse(bytes), model);
}

TEST(ModuleFile, ShortTracksArePaddedWithEmptySteps) {
    ModuleFile model = fixtureModel;
    model.trackLength = 4;
    // Parse returns tracks at their full length, so the result is compared with this padded copy
    // and not with the short model. Track 0 is padded too, although it is not stored.
    ModuleFile full = model;
    full.tracks[0].resize(4);
    full.tracks[1].resize(4);
    EXPECT_EQ(Serialize(model), Serialize(full));
    EXPECT_EQ(Parse(Serialize(model)), full);
}

TEST(ModuleFile, RandomValidModulesRoundTripAndKeepEveryLimit) {
    for (uint64_t seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        const ModuleFile model = RandomValidModule(seed);
        EXPECT_EQ(FindBrokenLimit(model), std::nullopt);
        const Bytes bytes = Serialize(model);
        const ModuleFile parsed = Parse(bytes);
        // This equality needs generated tracks that already have trackLength rows, since Parse
        // would return shorter ones padded. The test stops here on a mismatch because the byte
        // comparison below would then say little.
        ASSERT_EQ(parsed, model);
        EXPECT_EQ(Serialize(parsed), bytes);
    }
}

// Runs the same seeds as the round trip through DecodeModule, so that what Serialize writes is
// accepted by the loader as well as by Parse.
TEST(ModuleFile, TheReplayersLoaderAcceptsEveryRandomValidModule) {
    for (uint64_t seed = 0; seed < 300; ++seed) {
        const Bytes bytes = Serialize(RandomValidModule(seed));
        Module module;
        EXPECT_EQ(DecodeModule(bytes, module), ModuleLimit::None) << seed;
    }
}

TEST(ModuleFile, RandomModulesDependOnlyOnTheSeed) {
    EXPECT_EQ(RandomValidModule(7), RandomValidModule(7));
    EXPECT_NE(RandomValidModule(7), RandomValidModule(8));
}

TEST(ModuleFile, EveryTruncationIsRefused) {
    // The sizes run from 0 to 65 of the fixture's 66 bytes. The longest prefix lacks just the NUL
    // that ends the last name, and it must be refused too.
    for (size_t size = 0; size < fixture.size(); ++size) {
        EXPECT_THROW(Parse(std::span(fixture).first(size)), QuarnError) << size;
    }
}

// The message `run` fails with, or "no error".
std::string ErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const QuarnError& e) {
        return e.what();
    }
    // An ordinary string makes a call that wrongly succeeds show up as a mismatch with the
    // expected message.
    return "no error";
}

TEST(ModuleFile, MalformedFilesAreRefusedWithTheirReason) {
    // Offsets into the fixture: instrument 1 starts at byte 30, the names at 56 and the
    // instrument's name at 61. Setting byte 11, the track count, to 20 makes the 6-byte tracks run
    // on from byte 24 over everything behind them. Track 7 takes bytes 60 to 65, so track 8 would
    // start at 66, the very end, and is the first to be refused.
    const struct {
        std::function<void(Bytes&)> damage;
        std::string message;
    } cases[] = {
        {[](Bytes& b) { b[2] = 'Y'; }, "not a module (its signature is wrong)"},
        {[](Bytes& b) { b[3] = 2; }, "revision 2 is not 0 or 1"},
        {[](Bytes& b) { b[6] |= 0x10; }, "header byte 6 has unused bits set (0x10)"},
        {[](Bytes& b) { b[30 + 10] = 0x21; }, "instrument 1 byte 10 has unused bits set (0x21)"},
        {[](Bytes& b) { b[30 + 19] |= 0x40; }, "instrument 1 byte 19 has unused bits set (0x40)"},
        {[](Bytes& b) { b[5] = 0x37; },
         "names offset 55 is not the end of the last playlist entry (56)"},
        {[](Bytes& b) { b.push_back(0); }, "1 bytes follow the names area"},
        {[](Bytes& b) { b.back() = 'x'; },
         "instrument 1 name at byte 61 has no NUL before the end"},
        {[](Bytes& b) { b[11] = 20; },
         "track 8 at byte 66 runs past the end of the 66-byte module"},
        {[](Bytes& b) { b.resize(65536); }, "a module of exactly 65536 bytes cannot be loaded"},
    };
    for (const auto& c : cases) {
        Bytes bytes = fixture;
        c.damage(bytes);
        EXPECT_EQ(ErrorOf([&] { Parse(bytes); }), c.message);
    }
}

// Applies one change to a copy of the fixture's model and expects Serialize to refuse it with this
// message. In the messages instruments count from 1, so instruments[0] is instrument 1, while
// tracks, rows, positions, channels and playlist entries count from 0.
void ExpectSerializeError(const std::function<void(ModuleFile&)>& change,
                          const std::string& message) {
    ModuleFile model = fixtureModel;
    change(model);
    EXPECT_EQ(ErrorOf([&] { Serialize(model); }), message);
}

TEST(ModuleFile, ValuesThatDoNotFitTheirFieldsAreRefused) {
    // The multiplier is stored less one in two bits, which gives the range 1..4.
    ExpectSerializeError([](ModuleFile& m) { m.tickMultiplier = 5; },
                         "tickMultiplier is 5, outside 1..4");
    ExpectSerializeError([](ModuleFile& m) { m.positions[0].transpose[2] = 128; },
                         "position 0 channel 2 transpose is 128, outside -128..127");
    ExpectSerializeError([](ModuleFile& m) { m.tracks[1][1].note = 64; },
                         "track 1 row 1 note is 64, outside 0..63");
    ExpectSerializeError([](ModuleFile& m) { m.instruments[0].filterHigh = 64; },
                         "instrument 1 filterHigh is 64, outside 0..63");
    ExpectSerializeError([](ModuleFile& m) { m.instruments[0].playlist[0].commands[1] = 8; },
                         "instrument 1 entry 0 second command is 8, outside 0..7");
    // The explicit length keeps the NUL inside the string. In the file a NUL ends a name, so this
    // one would be cut to "a" and the rest misread.
    ExpectSerializeError([](ModuleFile& m) { m.instruments[0].name = std::string("a\0b", 3); },
                         "instrument 1 name holds a NUL");
    // The note would be lost, because a track 0 that is not stored has no bytes in the file.
    ExpectSerializeError([](ModuleFile& m) { m.tracks[0][0].note = 1; },
                         "track 0 is not stored but is not empty");
    ExpectSerializeError([](ModuleFile& m) { m.tracks[1].push_back({}); },
                         "track 1 has 3 rows, more than trackLength 2");
    ExpectSerializeError([](ModuleFile& m) { m.tracks.clear(); },
                         "tracks must hold at least track 0");
    // The stored count leaves out track 0, so 257 tracks give 256, one more than its byte can
    // hold. 256 tracks would still fit.
    ExpectSerializeError([](ModuleFile& m) { m.tracks.resize(257); },
                         "trackCount is 256, outside 0..255");
}

TEST(ModuleFile, EachPlaybackLimitIsNamedWhereItBreaks) {
    using Item = ModulePlace::Item;
    // A place holds the item, up to two indexes and the field. For a step these are track and row,
    // for a position its number and channel, for a playlist entry instrument and entry. Clearing
    // the positions also leaves restartPosition 0 not below a count of 0, so the expected message
    // fixes which of the two is reported first.
    const struct {
        std::function<void(ModuleFile&)> change;
        ModulePlace place;
        std::string message;
    } cases[] = {
        {[](ModuleFile& m) { m.positions.clear(); },
         {Item::Header, 0, 0, "positions"},
         "positionCount is 0; a song needs at least 1 position"},
        {[](ModuleFile& m) { m.trackLength = 0; },
         {Item::Header, 0, 0, "trackLength"},
         "trackLength is 0; a track needs at least 1 row"},
        {[](ModuleFile& m) { m.restartPosition = 2; },
         {Item::Header, 0, 0, "restartPosition"},
         "restartPosition 2 is not below positionCount 2"},
        {[](ModuleFile& m) {
             m.subsongs = {0, 2};
         },
         {Item::Subsong, 1, 0, "start"},
         "sub-song start 2 is not below positionCount 2"},
        {[](ModuleFile& m) { m.positions[1].track[3] = 3; },
         {Item::Position, 1, 3, "track"},
         "track number 3 is above trackCount 2"},
        {[](ModuleFile& m) { m.tracks[1][1].instrument = 2; },
         {Item::Step, 1, 1, "instrument"},
         "instrument number 2 is above instrumentCount 1"},
        {[](ModuleFile& m) { m.tracks[1][0] = {.note = 61, .command = 5}; },
         {Item::Step, 1, 0, "note"},
         "tone portamento note 61 is above the highest note 60"},
        {[](ModuleFile& m) { m.tracks[1][0] = {.command = 9, .param = 65}; },
         {Item::Step, 1, 0, "param"},
         "command 9 square width 65 is above the widest square 64"},
        {[](ModuleFile& m) { m.instruments[0].waveLength = 6; },
         {Item::Instrument, 1, 0, "waveLength"},
         "waveLength 6 is above the longest wave 5"},
        {[](ModuleFile& m) { m.instruments[0].decayTicks = 0; },
         {Item::Instrument, 1, 0, "decayTicks"},
         "decayTicks is 0; an envelope phase lasts at least 1 tick"},
        {[](ModuleFile& m) { m.instruments[0].releaseVolume = 65; },
         {Item::Instrument, 1, 0, "releaseVolume"},
         "releaseVolume 65 is above the full volume 64"},
        {[](ModuleFile& m) { m.instruments[0].filterLow = 0; },
         {Item::Instrument, 1, 0, "filterLow"},
         "filterLow 0 is outside the filter positions 1..63"},
        {[](ModuleFile& m) { m.instruments[0].filterLow = 64; },
         {Item::Instrument, 1, 0, "filterLow"},
         "filterLow 64 is outside the filter positions 1..63"},
        {[](ModuleFile& m) { m.instruments[0].squareHigh = 65; },
         {Item::Instrument, 1, 0, "squareHigh"},
         "squareHigh 65 is above the widest square 64"},
        {[](ModuleFile& m) { m.instruments[0].playlist[1].waveform = 5; },
         {Item::PlaylistEntry, 1, 1, "waveform"},
         "playlist waveform 5 is above noise 4"},
        {[](ModuleFile& m) {
             // Playlist params are named from 1, so the second is "param 2". Its meaning depends
             // on the command beside it: under command 0 it is a filter position, where 64 is one
             // too many, while under command 3 it is a square width, where 64 is still allowed.
             m.instruments[0].playlist[0] = {.commands = {1, 0}, .params = {0, 64}};
         },
         {Item::PlaylistEntry, 1, 0, "param 2"},
         "playlist filter position 64 is above the highest filter position 63"},
        {[](ModuleFile& m) {
             m.instruments[0].playlist[0] = {.commands = {3, 0}, .params = {65, 0}};
         },
         {Item::PlaylistEntry, 1, 0, "param 1"},
         "playlist square width 65 is above the widest square 64"},
    };
    // The valid module sits right on several limits: track number 2 of 2, instrument 1 of 1,
    // portamento note 60, waveform 4, filter position 63 and square width 64. Accepting it shows
    // that these bounds are inclusive, and the cases below go past them.
    const ModuleFile valid{
        .trackLength = 2,
        .positions = {{.track = {1, 2, 0, 0}}, {}},
        .tracks = {{}, {{.note = 60, .instrument = 1, .command = 3}, {}}, {}},
        .instruments = {{.playlist = {{.waveform = 4, .commands = {0, 3}, .params = {63, 64}},
                                      {.waveform = 1}}}}};
    // If the starting module broke a limit itself, the cases could report that one and not their
    // own.
    ASSERT_EQ(FindBrokenLimit(valid), std::nullopt);
    for (const auto& c : cases) {
        ModuleFile model = valid;
        c.change(model);
        const auto broken = FindBrokenLimit(model);
        ASSERT_TRUE(broken.has_value()) << c.message;
        EXPECT_EQ(broken->place, c.place) << c.message;
        EXPECT_EQ(broken->message, c.message);
    }
}

}  // namespace
