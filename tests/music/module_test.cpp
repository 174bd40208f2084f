/*
 * Checks how a module's bytes are decoded and which ones are refused, down to the exact limit
 * reported. One group of tests starts from bytes laid out by hand, so a mistake shared by the
 * writer and the loader cannot hide; the other edits a small valid song, either as a ModuleFile
 * before Serialize or as bytes after it. In the table-driven tests each case changes a fresh copy
 * of a song that loads, so the reported limit comes from that one change. The last test goes
 * through Sequencer to see what a refused load leaves behind.
 */
#include "music/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "music/authoring/module_file.h"
#include "music/sequencer.h"
#include "tests/support/files.h"

namespace {

// Returns only the verdict. The module is a new local on each call, so nothing decoded from one
// case can carry over into the next.
ModuleLimit Decode(const std::vector<uint8_t>& bytes) {
    Module module;
    return DecodeModule(bytes, module);
}

// The smallest useful song: one position, two rows, tracks 0 and 1, one instrument. Its counts set
// the edges used below: position 1, track 2 and instrument 2 are the first numbers out of range.
// Track 1 gives a step for its first row only, and the result still has to load.
ModuleFile OneInstrumentSong() {
    return ModuleFile{.trackLength = 2,
                      .positions = {{.track = {1, 0, 0, 0}}},
                      .tracks = {{}, {{.note = 25, .instrument = 1}}},
                      .instruments = {{.name = "lead", .playlist = {{.waveform = 1}}}}};
}

// A module assembled byte by byte, independent of any writer: revision 1,
// tick multiplier 3, 1 sub-song, 1 position, 1 row, tracks 0 and 1 (track 0
// not stored), 1 instrument with 1 playlist entry.
std::vector<uint8_t> HandMadeModule() {
    // The fixed header is 14 bytes. In byte 6, bit 7 says that track 0 is not stored and bits 6-5
    // hold the multiplier less one, so 2 << 5 stands for 3.
    std::vector<uint8_t> b = {'T',
                              'H',
                              'X',
                              1,
                              0,
                              0,  // names offset patched below
                              0x80 | 2 << 5,
                              1,  // track 0 empty, multiplier 3, 1 position
                              0,
                              0,
                              1,
                              1,
                              1,
                              1};
    b.insert(b.end(), {0x00, 0x00});  // sub-song 1 starts at position 0
    // Each channel takes two bytes, track then transpose. The transpose is signed: 0xFF reads as
    // -1 and 0x80 as -128.
    b.insert(b.end(), {1, 0xFF, 0, 0x80, 1, 0x7F, 0xFF,
                       0x01});  // tracks 1,0,1,255; transposes -1,-128,127,1
    // A step packs into three bytes, here 0xF6 0x5E 0xC3. The note is 0xF6 >> 2 = 61; the
    // instrument takes its high bits from the low two bits of byte 0 and its low four from the top
    // of byte 1, 2 << 4 | 5 = 37; the command is the low half of byte 1.
    b.insert(b.end(), {61 << 2 | 2, 5 << 4 | 0xE, 0xC3});  // track 1: note 61, instrument 37, EC3
    // The values are mostly distinct, so two fields read from each other's bytes would fail a
    // check. Byte 14 is 0xDB and splits three ways: bit 7 is the cut fade-out, bits 6-4 give 5
    // cut-ahead ticks and bits 3-0 give vibrato depth 11.
    const uint8_t header[22] = {
        64, 0xF8 | 5,          1,  2,  3,  4,  5,         6,  7, 0, 0, 0, 0x80 | 9,
        10, 0x80 | 0x50 | 0xB, 12, 13, 14, 15, 0xC0 | 40, 17, 1};
    b.insert(b.end(), header, header + 22);
    // The first two bytes are 0xAE 0xE1. Bits 7-5 of 0xAE are the second command, 5, and bits 4-2
    // the first, 3. The waveform straddles the bytes: low bits 2 of the first, then bit 7 of the
    // second, make 2 << 1 | 1 = 5. Bit 6 marks a fixed note and the rest is note 33.
    b.insert(b.end(),
             {0xA0 | 0x0C | 2, 0x80 | 0x40 | 33, 0x12, 0x34});  // 5 / 3, waveform 5, fixed 33
    // The names begin after 14 + 2 + 8 + 3 + 22 + 4 = 53 bytes, and that offset is stored high
    // byte first. It is known only now, which is why bytes 4 and 5 are patched.
    const size_t names = b.size();
    b[4] = uint8_t(names >> 8);
    b[5] = uint8_t(names);
    for (const char* text : {"song", "lead"}) b.insert(b.end(), text, text + std::strlen(text) + 1);
    return b;
}

// Track 255, instrument 37 and waveform 5 break playback limits; the loader
// still decodes the whole module before it checks those.
TEST(ModuleLoader, DecodesEveryFieldFromItsBits) {
    Module m;
    ASSERT_EQ(DecodeModule(HandMadeModule(), m), ModuleLimit::TrackNumber);
    EXPECT_EQ(m.name, "song");
    EXPECT_EQ(m.revision, 1);
    EXPECT_EQ(m.tickMultiplier, 3);
    EXPECT_EQ(m.positionCount, 1);
    EXPECT_EQ(m.subsongCount, 1);
    EXPECT_EQ(m.subsongStarts, std::vector<int32_t>{0});
    EXPECT_EQ(m.trackCount, 1);
    const Position& p = m.positions[0];
    EXPECT_EQ((std::vector<int32_t>(p.track, p.track + 4)), (std::vector<int32_t>{1, 0, 1, 255}));
    EXPECT_EQ((std::vector<int32_t>(p.transpose, p.transpose + 4)),
              (std::vector<int32_t>{-1, -128, 127, 1}));
    EXPECT_EQ(m.tracks[0][0].note, 0);  // not stored: all empty
    const TrackStep& s = m.tracks[1][0];
    EXPECT_EQ(s.note, 61);
    EXPECT_EQ(s.instrument, 37);
    EXPECT_EQ(s.command, 0xE);
    EXPECT_EQ(s.param, 0xC3);
    // Instruments are numbered from 1, so the only one stored lands at index 1.
    const Instrument& in = m.instruments[1];
    EXPECT_EQ(in.name, "lead");
    EXPECT_EQ(in.volume, 64);
    EXPECT_EQ(in.waveLength, 5);
    EXPECT_EQ(in.filterSpeed, 32 | 31);  // byte 12 bit 7 is bit 5, byte 1 bits 7-3 the rest
    EXPECT_EQ(in.attackTicks, 1);
    EXPECT_EQ(in.attackVolume, 2);
    EXPECT_EQ(in.decayTicks, 3);
    EXPECT_EQ(in.decayVolume, 4);
    EXPECT_EQ(in.sustainTicks, 5);
    EXPECT_EQ(in.releaseTicks, 6);
    EXPECT_EQ(in.releaseVolume, 7);
    EXPECT_EQ(in.filterLow, 9);
    EXPECT_EQ(in.vibratoDelay, 10);
    EXPECT_EQ(in.cutFadeOut, 1);
    EXPECT_EQ(in.cutAheadTicks, 5);
    EXPECT_EQ(in.vibratoDepth, 11);
    EXPECT_EQ(in.vibratoSpeed, 12);
    EXPECT_EQ(in.squareLow, 13);
    EXPECT_EQ(in.squareHigh, 14);
    EXPECT_EQ(in.squareSpeed, 15);
    EXPECT_EQ(in.filterHigh, 40);  // bits 7-6 unused
    EXPECT_EQ(in.playlistSpeed, 17);
    ASSERT_EQ(in.playlistLength, 1);
    const PlaylistEntry& e = in.playlist[0];
    // The commands are stored second first, but their parameters follow in plain order.
    EXPECT_EQ(e.commands[1], 5);
    EXPECT_EQ(e.commands[0], 3);
    EXPECT_EQ(e.waveform, 5);
    EXPECT_EQ(e.fixedNote, 1);
    EXPECT_EQ(e.note, 33);
    EXPECT_EQ(e.params[0], 0x12);
    EXPECT_EQ(e.params[1], 0x34);
}

// Covers the checks on the length, the first header bytes and the names. The length test refuses
// exactly 65536 bytes, yet a longer file passes: the padding comes after the last name and is not
// looked at.
TEST(ModuleLoader, HeaderTests) {
    const std::vector<uint8_t> good = Serialize(OneInstrumentSong());
    // The unchanged song must load, or a refusal below would prove nothing about its change.
    ASSERT_EQ(Decode(good), ModuleLimit::None);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        ModuleLimit limit;
    };
    const Case cases[] = {
        {"13 bytes", [](auto& b) { b.resize(13); }, ModuleLimit::Length},
        {"65536 bytes", [](auto& b) { b.resize(65536); }, ModuleLimit::Length},
        {"T", [](auto& b) { b[0] = 't'; }, ModuleLimit::Magic},
        {"H", [](auto& b) { b[1] = 'h'; }, ModuleLimit::Magic},
        {"X", [](auto& b) { b[2] = 'Y'; }, ModuleLimit::Magic},
        {"revision 2", [](auto& b) { b[3] = 2; }, ModuleLimit::Revision},
        {"revision 0", [](auto& b) { b[3] = 0; }, ModuleLimit::None},
        {"names offset at the end",
         [](auto& b) { b[4] = uint8_t(b.size() >> 8), b[5] = uint8_t(b.size()); },
         ModuleLimit::NamesOffset},
        {"song name unterminated",
         [](auto& b) {
             // The names area is six bytes, an empty song name's NUL and then "lead" with its own.
             // Both NULs have to go: with the first still there the song name would end properly,
             // and with only the first gone it would run on to the last one.
             b.back() = 'x';
             b[b.size() - 6] = 'x';
         },
         ModuleLimit::Name},
        {"instrument name missing", [](auto& b) { b.pop_back(); }, ModuleLimit::Name},
        {"longer than 65536 passes", [](auto& b) { b.resize(65537); }, ModuleLimit::None},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        EXPECT_EQ(Decode(bytes), c.limit) << c.what;
    }
}

// With the names inside the header (the revision byte and the names offset's
// high byte are NULs), truncation meets each item's range test.
TEST(ModuleLoader, EveryItemMustLieInsideTheLength) {
    // The edits below bring track 255, instrument 37 and waveform 5 within the playback limits, so
    // that only the length can cause a refusal.
    std::vector<uint8_t> bytes = HandMadeModule();
    bytes[3] = 0;  // revision 0: the song name is the empty text at byte 3
    bytes[4] = 0;
    bytes[5] = 3;           // instrument 1's name is the empty text at byte 4
    bytes[0x16] = 0;        // track 0
    bytes[0x18] = 61 << 2;  // instrument 1
    bytes[0x19] = 1 << 4 | 0xE;
    bytes[0x32] &= 0x7F;  // waveform 4
    bytes.resize(53);     // the names at the end are not needed
    ASSERT_EQ(Decode(bytes), ModuleLimit::None);
    // Start offsets of the sections: 14 header bytes and a 2-byte sub-song list, an 8-byte
    // position, a 3-byte step, a 22-byte instrument header and a 4-byte playlist entry. They must
    // change together with HandMadeModule.
    const size_t positions = 16, tracks = 24, instruments = 27, playlist = 49;
    ASSERT_EQ(bytes.size(), playlist + 4);
    std::set<ModuleLimit> seen;
    // Starts at 14, the shortest length that gets past the length test. A cut inside a section is
    // reported as that section: 23 bytes end within the position at 16..23 and give PositionList,
    // while 24 hold it whole and give Tracks.
    for (size_t length = 14; length < bytes.size(); ++length) {
        const ModuleLimit expected = length < positions     ? ModuleLimit::SubsongList
                                     : length < tracks      ? ModuleLimit::PositionList
                                     : length < instruments ? ModuleLimit::Tracks
                                     : length < playlist    ? ModuleLimit::Instruments
                                                            : ModuleLimit::Playlist;
        EXPECT_EQ(Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length))),
                  expected)
            << length;
        seen.insert(expected);
    }
    // Shows that the loop really reached each of the five sections, which a wrong offset above
    // could otherwise skip.
    EXPECT_EQ(seen.size(), 5u);
}

// The changes are made to the ModuleFile, so this relies on Serialize writing out-of-range values
// as they are instead of refusing them.
TEST(ModuleLoader, RefusesWhatPlaybackCannotIndexOrDivideBy) {
    struct Case {
        const char* what;
        std::function<void(ModuleFile&)> change;
        ModuleLimit limit;
    };
    const Case cases[] = {
        {"no positions", [](auto& m) { m.positions.clear(); }, ModuleLimit::PositionCount},
        {"no rows",
         [](auto& m) {
             // Track 1 loses its step along with the rows, but both tracks stay, so the track
             // count is still valid and the row count is what gets refused.
             m.trackLength = 0, m.tracks = {{}, {}};
         },
         ModuleLimit::TrackLength},
        {"restart at the end", [](auto& m) { m.restartPosition = 1; },
         ModuleLimit::RestartPosition},
        {"sub-song at the end",
         [](auto& m) {
             // Start 0 is valid; start 1 equals the position count and is the first one past the
             // end.
             m.subsongs = {0, 1};
         },
         ModuleLimit::SubsongStart},
        {"track 2 of 0..1", [](auto& m) { m.positions[0].track[3] = 2; }, ModuleLimit::TrackNumber},
        {"instrument 2 of 1", [](auto& m) { m.tracks[1][0].instrument = 2; },
         ModuleLimit::InstrumentNumber},
        {"wave length 6", [](auto& m) { m.instruments[0].waveLength = 6; },
         ModuleLimit::WaveLength},
        {"attack 0 ticks", [](auto& m) { m.instruments[0].attackTicks = 0; },
         ModuleLimit::AttackTicks},
        {"decay 0 ticks", [](auto& m) { m.instruments[0].decayTicks = 0; },
         ModuleLimit::DecayTicks},
        {"release 0 ticks", [](auto& m) { m.instruments[0].releaseTicks = 0; },
         ModuleLimit::ReleaseTicks},
        {"volume 65", [](auto& m) { m.instruments[0].volume = 65; }, ModuleLimit::Volume},
        {"attack volume 65", [](auto& m) { m.instruments[0].attackVolume = 65; },
         ModuleLimit::AttackVolume},
        {"decay volume 65", [](auto& m) { m.instruments[0].decayVolume = 65; },
         ModuleLimit::DecayVolume},
        {"release volume 65", [](auto& m) { m.instruments[0].releaseVolume = 65; },
         ModuleLimit::ReleaseVolume},
        {"waveform 5", [](auto& m) { m.instruments[0].playlist[0].waveform = 5; },
         ModuleLimit::PlaylistWaveform},
        // Guarded in playback, so these load.
        {"filter low 0", [](auto& m) { m.instruments[0].filterLow = 0; }, ModuleLimit::None},
        {"square high 255", [](auto& m) { m.instruments[0].squareHigh = 255; }, ModuleLimit::None},
        {"note 63 with tone portamento",
         [](auto& m) { m.tracks[1][0].note = 63, m.tracks[1][0].command = 3; }, ModuleLimit::None},
        {"limits at their edges",
         [](auto& m) {
             // The highest accepted values, each one below a value refused above: wave length 5
             // against 6, volume 64 against 65, waveform 4 against 5, track 1 against 2.
             m.instruments[0].waveLength = 5;
             m.instruments[0].volume = 64;
             m.instruments[0].playlist[0].waveform = 4;
             m.positions[0].track[0] = 1;
         },
         ModuleLimit::None},
    };
    for (const Case& c : cases) {
        ModuleFile song = OneInstrumentSong();
        c.change(song);
        EXPECT_EQ(Decode(Serialize(song)), c.limit) << c.what;
    }
}

TEST(ModuleLoader, TheIntrosModule) {
    const std::vector<uint8_t> bytes = ReadResource("song.qmod");
    ASSERT_EQ(bytes.size(), 2983u);
    Module m;
    ASSERT_EQ(DecodeModule(bytes, m), ModuleLimit::None);
    EXPECT_EQ(m.revision, 1);
    EXPECT_EQ(m.tickMultiplier, 1);
    EXPECT_EQ(m.positionCount, 28);
    EXPECT_EQ(m.restartPosition, 0);
    EXPECT_EQ(m.trackLength, 32);
    // trackCount is the highest track number, not the number of tracks: 20 means tracks 0..20,
    // which a ModuleFile holds as 21 entries.
    EXPECT_EQ(m.trackCount, 20);
    EXPECT_EQ(m.instrumentCount, 18);
    EXPECT_EQ(m.subsongCount, 0);
    EXPECT_FALSE(m.instruments[18].name.empty());
}

// Counts on the limits running from 0 without gaps up to OutOfMemory. A limit added after that one
// would not be tested here.
TEST(ModuleLoader, LimitsHaveDistinctNames) {
    std::set<std::string> names;
    for (int i = 0; i <= int(ModuleLimit::OutOfMemory); ++i) {
        names.insert(ModuleLimitName(ModuleLimit(i)));
        EXPECT_NE(std::string(ModuleLimitRule(ModuleLimit(i))), "");
    }
    EXPECT_EQ(names.size(), size_t(ModuleLimit::OutOfMemory) + 1);
    EXPECT_STREQ(ModuleLimitName(ModuleLimit::RestartPosition), "restartPosition");
}

// A valid song is loaded first, so the empty module seen after the refusal shows that the old song
// was cleared and not merely never there.
TEST(Sequencer, RefusedModuleLeavesNothingToPlay) {
    Sequencer seq;
    seq.AttachWaveBank(nullptr);
    ModuleFile song = OneInstrumentSong();
    std::vector<uint8_t> bytes = Serialize(song);
    ASSERT_EQ(seq.LoadModule(bytes.data(), int32_t(bytes.size())), 1);
    EXPECT_EQ(seq.module.positionCount, 1);
    // The song has a single position, so restarting at 5 is out of range and the load fails.
    song.restartPosition = 5;
    bytes = Serialize(song);
    EXPECT_EQ(seq.LoadModule(bytes.data(), int32_t(bytes.size())), 0);
    EXPECT_EQ(seq.module.positionCount, 0);
    EXPECT_TRUE(seq.module.tracks.empty());
    // A negative length must be refused even though the pointer is valid. After that StartSong
    // reports failure, and Tick can still be called and leaves the channels silent.
    EXPECT_EQ(seq.LoadModule(bytes.data(), -1), 0);
    EXPECT_EQ(seq.StartSong(0), 0);
    seq.Tick();
    for (const Channel& ch : seq.channels) EXPECT_EQ(ch.outVolume, 0);
}

}  // namespace
