/*
 * Checks the text form of a module, written by WriteSongNotation and read by ReadSongNotation.
 * Generated modules must survive the trip from module to text and back, and a hand-written source
 * checks what the writer's own output might not contain. The remaining tests give the reader
 * faulty texts through ErrorOf and ExpectErrors, which compare the whole message including its
 * line and column. Playback limits carry the same wording as in the module tests, but are tied
 * here to the spot in the text where the value stands.
 */
#include "music/authoring/song_notation.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace {

TEST(SongNotation, RandomModulesRoundTripThroughTextBothWays) {
    for (uint64_t seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        const ModuleFile module = RandomValidModule(seed);
        const std::string text = WriteSongNotation(module);
        const ModuleFile read = ReadSongNotation(text);
        ASSERT_EQ(read, module);
        EXPECT_EQ(Serialize(read), Serialize(module));
        // Writing the module that was read must give the same text again, so the writer's layout
        // depends on nothing that reading loses.
        EXPECT_EQ(WriteSongNotation(read), text);
    }
}

// A hand-written source: sparse rows, comments, defaults left out, escapes.
const char* const handWrittenSource = R"(# two positions, one instrument
song "a \"b\" \x7F"
ticks-per-frame 2
track-length 4
track-zero empty   # so the first track is 1

positions
  0  1+0 1-12 0+127 0-128
  1  0+0 0+0 0+0 1+3

track 1
  00 C-1 01 C40
  03 B-5 00 f06    # rows 1 and 2 are empty

instrument 1 "lead"
  volume 48
  filter 10 50 3
  cut 2 fade
  playlist speed 2
    00 3 =D-6 411 6C0
    01 0 C#1 73F 500
)";

// Notes count semitones from C-1 as 1, so C#1 is 2, B-5 is 60 and D-6 is 63, and a leading = marks
// a fixed note. A command is one hex digit and a two-digit hex param in either case: f06 is
// command 15 with param 6. In 1-12 the track is 1 and the transpose -12. Rows left out of a track
// become empty steps, and the unstored track 0 still gets its four. Fields the source does not
// mention, such as attack, are left out here too, so they must equal the model's defaults.
TEST(SongNotation, ReadsTheNotationsValuesAndDefaults) {
    const ModuleFile expected{
        .name = "a \"b\" \x7F",
        .tickMultiplier = 2,
        .trackZeroStored = false,
        .trackLength = 4,
        .positions = {{.track = {1, 1, 0, 0}, .transpose = {0, -12, 127, -128}},
                      {.track = {0, 0, 0, 1}, .transpose = {0, 0, 0, 3}}},
        .tracks = {{{}, {}, {}, {}},
                   {{.note = 1, .instrument = 1, .command = 12, .param = 0x40},
                    {},
                    {},
                    {.note = 60, .command = 15, .param = 6}}},
        .instruments = {
            {.name = "lead",
             .volume = 48,
             .filterLow = 10,
             .filterHigh = 50,
             .filterSpeed = 3,
             .cutFadeOut = true,
             .cutAheadTicks = 2,
             .playlistSpeed = 2,
             .playlist = {{.note = 63,
                           .fixedNote = true,
                           .waveform = 3,
                           .commands = {4, 6},
                           .params = {0x11, 0xC0}},
                          {.note = 2, .waveform = 0, .commands = {7, 5}, .params = {0x3F, 0}}}}}};
    EXPECT_EQ(ReadSongNotation(handWrittenSource), expected);
}

// Catches NotationError alone, so another exception type from the reader fails the test and is not
// taken for a message.
std::string ErrorOf(const std::string& text) {
    try {
        ReadSongNotation(text);
    } catch (const NotationError& e) {
        return e.what();
    }
    return "no error";
}

struct ErrorCase {
    // A std::string, since some cases hold a NUL byte. Those are built with an explicit length, as
    // a plain literal would end at the NUL.
    std::string text;
    // Starts with line and column, both counted from 1. Something missing is placed just past the
    // end of its line: "0 C-3 00" has 8 characters and is reported at column 9.
    std::string message;
};

void ExpectErrors(std::span<const ErrorCase> cases) {
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message);
}

TEST(SongNotation, ErrorsNameTheLineTheColumnAndWhatWasExpected) {
    const std::string header = "track-length 4\npositions\n0 1+0 1+0 1+0 1+0\n";  // lines 1-3
    std::string manyStarts;
    // Together with the word "subsongs" this makes 301 words, one over the limit. The start
    // numbered n stands at column 8 + 2n, so the 300th, which is the word too many, is at 608.
    for (int i = 0; i < 300; ++i) manyStarts += " 1";
    // Rows of a track may skip numbers but not go back, so after row 2 the next may be 3 or later,
    // while tracks and positions must follow without a gap. A misspelt word close to a known one
    // gets a suggestion, and others get the list of what is allowed. For 1+128 the column is that
    // of the first digit after the sign, 17, and not that of the whole word, 15.
    const ErrorCase cases[] = {
        {header + "track 0\ntrack 1\n 0 H-3 00 000\n",
         "6:4: note 'H-3' is not a note (expected e.g. C-3, F#2 or ---)"},
        {header + "track 0\ntrack 1\n0 D#6 00 000\n",
         "6:3: note 'D#6' is above the highest note D-6"},
        {header + "track 0\ntrack 1\n0 C-3 00 G00\n",
         "6:10: 'G00' is not a command (expected a command digit and two hex digits, "
         "e.g. C40)"},
        {header + "track 0\ntrack 1\n2 C-3 00 000\n1 --- 00 000\n",
         "7:1: row 1 out of order (expected 3 or later)"},
        {header + "track 0\ntrack 1\n4 C-3 00 000\n", "6:1: row 4 is not below track-length 4"},
        {header + "track 0\ntrack 1\n0 C-3 00\n", "6:9: expected 'ROW NOTE INSTRUMENT COMMAND'"},
        {header + "track 0\ntrack 2\n", "5:7: track 2 out of order (expected 1)"},
        {header + "track 0\ntrack 1\ninstrument 1 \"x\"\nvolme 3\n",
         "7:1: 'volme' is not an instrument field; did you mean 'volume'?"},
        {header + "track 0\ntrack 1\ninstrument 1 \"x\"\nloudness 3\n",
         "7:1: 'loudness' is not an instrument field (expected volume, wave-length, "
         "attack, decay, sustain, release, filter, square, vibrato, cut or playlist)"},
        {header + "track 0\ntrack 1\ninstrument 1 \"x\"\ncut 1 fdae\n",
         "7:7: 'fdae' is not 'fade' or 'silence'; did you mean 'fade'?"},
        {header + "track 0\ntrack 1\ninstrument 1 \"x\"\nvolume 3\nvolume 4\n",
         "8:1: 'volume' is given twice (first on line 7)"},
        {header + "track 0\ntrack 1\ninstrument 1 \"x\"\nvibrato 0 16 0\n",
         "7:11: vibratoDepth 16 is outside 0..15"},
        {header + "track 0\ntrack 1\ninstrument 1 \"x\"\nplaylist speed 1\n0 1 C-1 800 000\n",
         "8:9: command 8 is above the highest command 7"},
        {header +
             "track 0\ntrack 1\ninstrument 1 \"x\"\nplaylist speed 1\n0 1 C-1 000 000\nvolume 3\n",
         "9:1: 'volume' after the playlist (expected a playlist entry or a new "
         "section)"},
        {"song \"abc\n", "1:6: text has no closing quote"},
        {"song \"a\\n\"\n", "1:8: unknown escape (expected \\\", \\\\ or \\xHH)"},
        {"song \"a\\x00\"\n", "1:8: a name cannot hold \\x00"},
        {std::string("song \"a\0\"\n", 10), "1:8: a name cannot hold \\x00"},
        {"tempo 6\n",
         "1:1: 'tempo' is not a header field (expected song, revision, "
         "ticks-per-frame, track-length, track-zero, restart, subsongs or a section)"},
        {"tick-per-frame 2\n",
         "1:1: 'tick-per-frame' is not a header field; did you mean 'ticks-per-frame'?"},
        {"track-length 4\npostions\n",
         "2:1: 'postions' is not a header field; did you mean 'positions'?"},
        {"track-length 4\npositions\n0 1+0 1+0 1+0 1+0\ntrak 0\n",
         "4:1: 'trak' is not a section; did you mean 'track'?"},
        {"ticks-per-frame 5\n", "1:17: ticks-per-frame 5 is outside 1..4"},
        {"revision 2\n", "1:10: revision 2 is outside 0..1"},
        {"track-length 4\npositions\n0 1+0 1+0 1+0 1=0\n",
         "3:15: '1=0' is not a track and transpose (expected e.g. 3+0 or 12-5)"},
        {"track-length 4\npositions\n0 1+0 1+0 1+0 1+128\n",
         "3:17: transpose +128 is outside -128..127"},
        {"track-length 4\npositions\n1 1+0 1+0 1+0 1+0\n",
         "3:1: position 1 out of order (expected 0)"},
        // What a message quotes of the text is escaped and cut, and what
        // cannot be a word or a line is refused before it is copied.
        {std::string("so\0ng x\n", 8),
         "1:1: 'so\\x00ng' is not a header field; did you mean 'song'?"},
        {"\"" + std::string(100, 'n') + "\"\n",
         "1:1: '" + std::string(40, 'n') +
             "...' (100 bytes) is not a header field (expected song, revision, ticks-per-frame, "
             "track-length, track-zero, restart, subsongs or a section)"},
        {"revision " + std::string(65, '1') + "\n",
         "1:10: '" + std::string(40, '1') +
             "...' (65 bytes) is longer than any word (64 bytes outside quotes at most)"},
        {"subsongs" + manyStarts + "\n", "1:608: more than 300 words on a line"},
    };
    ExpectErrors(cases);
}

TEST(SongNotation, PlaybackLimitsAreRefusedWhereTheValueStands) {
    const std::string header =
        "track-length 2\nrestart 0\npositions\n0 1+0 0+0 0+0 0+0\ntrack 0\ntrack 1\n";  // lines 1-6
    // The params are hex, so 941 and 341 both ask for a square width of 0x41, which is 65 and one
    // above the widest.
    const ErrorCase cases[] = {
        {"track-length 2\n", "1:1: positionCount is 0; a song needs at least 1 position"},
        {"track-length 2\nrestart 1\npositions\n0 0+0 0+0 0+0 0+0\n",
         "2:9: restartPosition 1 is not below positionCount 1"},
        {"track-length 2\npositions\n0 0+0 0+0 0+0 2+0\n",
         "3:15: track number 2 is above trackCount 0"},
        {header + "1 C-3 01 000\n", "7:7: instrument number 1 is above instrumentCount 0"},
        {header + "1 C-3 00 941\n",
         "7:10: command 9 square width 65 is above the widest square 64"},
        {header + "instrument 1 \"x\"\nfilter 0 40 1\n",
         "8:8: filterLow 0 is outside the filter positions 1..63"},
        {header + "instrument 1 \"x\"\nattack 1 65\n",
         "8:10: attackVolume 65 is above the full volume 64"},
        {header + "instrument 1 \"x\"\nplaylist speed 1\n0 5 --- 000 000\n",
         "9:3: playlist waveform 5 is above noise 4"},
        {header + "instrument 1 \"x\"\nplaylist speed 1\n0 1 --- 000 341\n",
         "9:13: playlist square width 65 is above the widest square 64"},
    };
    ExpectErrors(cases);
}

}  // namespace
