/*
 * Converts a ModuleFile to and from its byte layout, checks the limits of a song, and makes random
 * songs from a seed. Serialize and Parse go through the same order: header, sub-song starts,
 * positions, tracks, instruments with their playlists, then the names. Both throw QuarnError at
 * the first thing they refuse. FindBrokenLimit is a separate pass for values that fit their fields
 * but break a rule of the song; it returns the first one with its place. NamesOffset ties the two
 * directions together: Serialize stores it, and Parse requires reading to have arrived exactly
 * there.
 */
#include "music/authoring/module_file.h"

#include <algorithm>
#include <utility>

namespace {

// Shows the low eight bits as two digits, enough for the byte masks given to Unused: 5 becomes
// 0x05.
std::string Hex(int value) {
    static const char digits[] = "0123456789abcdef";
    std::string text = "0x";
    text += digits[(value >> 4) & 15];
    text += digits[value & 15];
    return text;
}

// ---------------------------------------------------------------- writing

// A value about to be stored in a field that holds low..high.
int Checked(int value, int low, int high, const std::string& what) {
    if (value < low || value > high) {
        throw QuarnError(what + " is " + std::to_string(value) + ", outside " +
                              std::to_string(low) + ".." + std::to_string(high));
    }
    return value;
}

// Appends front to back and never returns to patch an earlier byte, which is why the names offset
// has to be computed before the header is written.
class Writer {
  public:
    // Keeps the low eight bits without a check, so a field's range has to be tested before it gets
    // here.
    void Byte(int value) { bytes.push_back(static_cast<uint8_t>(value)); }
    // High byte first: 300 is stored as 1, 44.
    void Word(int value) {
        Byte(value >> 8);
        Byte(value & 255);
    }
    // The NUL marks the end in the file; one inside the text would make Reader::Text stop early
    // and take the remainder for the next name.
    void Text(const std::string& text, const std::string& what) {
        if (text.find('\0') != std::string::npos) throw QuarnError(what + " holds a NUL");
        bytes.insert(bytes.end(), text.begin(), text.end());
        Byte(0);
    }

    std::vector<uint8_t> bytes;
};

std::string StepName(int track, int row) {
    return "track " + std::to_string(track) + " row " + std::to_string(row);
}

// Instruments are numbered from 1, one above their index in `instruments`, whereas StepName counts
// tracks and rows from 0.
std::string InstrumentName(int number) { return "instrument " + std::to_string(number); }

// The sub-songs, positions, tracks and instruments carry no counts of their own, so a reader
// depends on the ones stored here to find where each section ends.
void WriteHeader(Writer& w, const ModuleFile& m) {
    // 4095 is the most that 12 bits hold: the low four of byte 6 and all of byte 7.
    const int positionCount =
        Checked(static_cast<int>(m.positions.size()), 0, 4095, "positionCount");
    if (m.tracks.empty()) throw QuarnError("tracks must hold at least track 0");
    // Track 0 is left out of the stored count, which makes it the highest track number as well:
    // 256 tracks are stored as 255.
    const int trackCount = Checked(static_cast<int>(m.tracks.size()) - 1, 0, 255, "trackCount");
    // Stored less one, so that 1..4 fits two bits as 0..3.
    const int tickBits = Checked(m.tickMultiplier, 1, 4, "tickMultiplier") - 1;
    w.Byte('T');
    w.Byte('H');
    w.Byte('X');
    w.Byte(Checked(m.revision, 0, 255, "revision"));
    // The 16-bit field limits everything before the names to 65535 bytes; the names themselves may
    // run past that.
    w.Word(Checked(NamesOffset(m), 0, 65535, "names offset"));
    // The top bit says that track 0 is left out, bits 5 and 6 hold the multiplier, bit 4 stays 0
    // and the low four take the top of the position count. Track 0 left out, multiplier 2 and 300
    // positions give 0x80 | 0x20 | 1 = 0xA1, then 44 in the next byte.
    w.Byte((m.trackZeroStored ? 0 : 0x80) | tickBits << 5 | positionCount >> 8);
    w.Byte(positionCount & 255);
    w.Word(Checked(m.restartPosition, 0, 65535, "restartPosition"));
    w.Byte(Checked(m.trackLength, 0, 255, "trackLength"));
    w.Byte(trackCount);
    w.Byte(Checked(static_cast<int>(m.instruments.size()), 0, 255, "instrumentCount"));
    w.Byte(Checked(static_cast<int>(m.subsongs.size()), 0, 255, "subsongCount"));
}

// Packs 6 + 6 + 4 + 8 bits into three bytes, with the instrument split over the first two. Note
// 25, instrument 18, command 3 and param 7 become 25 << 2 | 1 = 101, 2 << 4 | 3 = 35, and 7.
void WriteStep(Writer& w, const ModuleFile::Step& s, const std::string& where) {
    const int note = Checked(s.note, 0, 63, where + " note");
    const int instrument = Checked(s.instrument, 0, 63, where + " instrument");
    const int command = Checked(s.command, 0, 15, where + " command");
    w.Byte(note << 2 | instrument >> 4);
    w.Byte((instrument & 15) << 4 | command);
    w.Byte(Checked(s.param, 0, 255, where + " param"));
}

// A stored track takes exactly trackLength rows in the file, the size NamesOffset counts on. A
// longer one is refused rather than cut, and a shorter one is filled up with empty steps, which
// Parse then returns as rows of the track.
void WriteTracks(Writer& w, const ModuleFile& m) {
    for (size_t t = 0; t < m.tracks.size(); ++t) {
        const auto& track = m.tracks[t];
        // WriteHeader has already held trackLength to 0..255, so the cast cannot turn a negative
        // value into a huge limit.
        if (track.size() > static_cast<size_t>(m.trackLength)) {
            throw QuarnError("track " + std::to_string(t) + " has " +
                                  std::to_string(track.size()) + " rows, more than trackLength " +
                                  std::to_string(m.trackLength));
        }
        // Leaving the track out loses nothing as long as its steps equal the default, because
        // ReadTracks fills a missing track 0 with just those.
        if (t == 0 && !m.trackZeroStored) {
            if (std::any_of(track.begin(), track.end(),
                            [](const auto& s) { return s != ModuleFile::Step{}; })) {
                throw QuarnError("track 0 is not stored but is not empty");
            }
            continue;
        }
        for (int row = 0; row < m.trackLength; ++row) {
            const auto step =
                static_cast<size_t>(row) < track.size() ? track[row] : ModuleFile::Step{};
            WriteStep(w, step, StepName(static_cast<int>(t), row));
        }
    }
}

// The waveform's three bits straddle the first two bytes. Commands 1 and 3 with waveform 5 give 3
// << 5 | 1 << 2 | 2 = 102, and the waveform's remaining 1 becomes the top bit of the next byte,
// above the fixed-note flag and the note.
void WritePlaylistEntry(Writer& w, const ModuleFile::PlaylistEntry& e, const std::string& where) {
    const int first = Checked(e.commands[0], 0, 7, where + " first command");
    const int second = Checked(e.commands[1], 0, 7, where + " second command");
    const int waveform = Checked(e.waveform, 0, 7, where + " waveform");
    w.Byte(second << 5 | first << 2 | waveform >> 1);
    w.Byte((waveform & 1) << 7 | (e.fixedNote ? 0x40 : 0) |
           Checked(e.note, 0, 63, where + " note"));
    w.Byte(Checked(e.params[0], 0, 255, where + " first param"));
    w.Byte(Checked(e.params[1], 0, 255, where + " second param"));
}

// The order of the calls is the layout: 22 header bytes, then the playlist. ReadInstrument picks
// the same fields by byte index, so moving a line here means changing an index there. The name is
// not written here but by Serialize, after the last instrument.
void WriteInstrument(Writer& w, const ModuleFile::Instrument& in, int number) {
    const std::string where = InstrumentName(number);
    auto byte = [&](int value, const char* field) {
        return Checked(value, 0, 255, where + " " + field);
    };
    // Six bits in two places: the low five lie above waveLength in byte 1, the sixth is the top
    // bit of byte 12. A speed of 37 is stored as 5 and 1.
    const int filterSpeed = Checked(in.filterSpeed, 0, 63, where + " filterSpeed");
    w.Byte(byte(in.volume, "volume"));
    w.Byte((filterSpeed & 31) << 3 | Checked(in.waveLength, 0, 7, where + " waveLength"));
    w.Byte(byte(in.attackTicks, "attackTicks"));
    w.Byte(byte(in.attackVolume, "attackVolume"));
    w.Byte(byte(in.decayTicks, "decayTicks"));
    w.Byte(byte(in.decayVolume, "decayVolume"));
    w.Byte(byte(in.sustainTicks, "sustainTicks"));
    w.Byte(byte(in.releaseTicks, "releaseTicks"));
    w.Byte(byte(in.releaseVolume, "releaseVolume"));
    // Bytes 9 to 11 hold no field; ReadInstrument refuses a module where they are not 0.
    w.Byte(0);
    w.Byte(0);
    w.Byte(0);
    w.Byte((filterSpeed >> 5) << 7 | Checked(in.filterLow, 0, 127, where + " filterLow"));
    w.Byte(byte(in.vibratoDelay, "vibratoDelay"));
    // One bit, three bits and four bits share byte 14: a fade-out, 2 ticks ahead and depth 5 give
    // 0x80 | 0x20 | 5 = 0xA5.
    w.Byte((in.cutFadeOut ? 0x80 : 0) |
           Checked(in.cutAheadTicks, 0, 7, where + " cutAheadTicks") << 4 |
           Checked(in.vibratoDepth, 0, 15, where + " vibratoDepth"));
    w.Byte(byte(in.vibratoSpeed, "vibratoSpeed"));
    w.Byte(byte(in.squareLow, "squareLow"));
    w.Byte(byte(in.squareHigh, "squareHigh"));
    w.Byte(byte(in.squareSpeed, "squareSpeed"));
    // Six bits here, while filterLow has seven in its byte; the two bits above must stay 0 for
    // ReadInstrument.
    w.Byte(Checked(in.filterHigh, 0, 63, where + " filterHigh"));
    w.Byte(byte(in.playlistSpeed, "playlistSpeed"));
    // The length has a single byte, so 255 entries are the most an instrument can store.
    w.Byte(Checked(static_cast<int>(in.playlist.size()), 0, 255, where + " playlistLength"));
    for (size_t e = 0; e < in.playlist.size(); ++e) {
        WritePlaylistEntry(w, in.playlist[e], where + " entry " + std::to_string(e));
    }
}

// ---------------------------------------------------------------- reading

class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // Makes sure `size` more bytes follow, or names what was cut short.
    void Need(size_t size, const std::string& what) const {
        // `at_` does not pass the size as long as reads are covered by Need, so this subtraction
        // cannot wrap.
        if (bytes_.size() - at_ < size) {
            throw QuarnError(what + " at byte " + std::to_string(at_) +
                                  " runs past the end of the " + std::to_string(bytes_.size()) +
                                  "-byte module");
        }
    }
    // Does not look for the end: the caller has to cover the byte with Need first, since indexing
    // a span past its end is undefined.
    int Byte() { return bytes_[at_++]; }
    // The high byte is read in a statement of its own because the operands of | may be evaluated
    // in either order; two Byte calls in one expression could swap the halves.
    int Word() {
        const int high = Byte();
        return high << 8 | Byte();
    }
    // ModuleFile has no field for these bits, so ignoring them would let a module change when it
    // is parsed and serialized again.
    void Unused(int value, int mask, const std::string& what) const {
        if ((value & mask) != 0)
            throw QuarnError(what + " has unused bits set (" + Hex(value & mask) + ")");
    }
    // Finds its own end, so it needs no Need before it. The position moves past the NUL to the
    // first byte of what follows; an empty text is the NUL alone.
    std::string Text(const std::string& what) {
        const auto rest = bytes_.subspan(at_);
        const auto end = std::find(rest.begin(), rest.end(), 0);
        if (end == rest.end())
            throw QuarnError(what + " at byte " + std::to_string(at_) +
                                  " has no NUL before the end");
        std::string text(rest.begin(), end);
        at_ += text.size() + 1;
        return text;
    }
    size_t at() const { return at_; }
    size_t size() const { return bytes_.size(); }

  private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// The header values that ModuleFile does not keep: the counts end up as vector sizes, and the
// offset serves just for the comparison in ReadNames.
struct ParsedHeader {
    int namesOffset;
    int positionCount;
    int trackCount;
    int instrumentCount;
    int subsongCount;
};

ParsedHeader ReadHeader(Reader& r, ModuleFile& m) {
    // Covers the reads of this whole function. A file shorter than the header is reported as cut
    // short before its signature is looked at.
    r.Need(moduleHeaderSize, "the header");
    if (r.Byte() != 'T' || r.Byte() != 'H' || r.Byte() != 'X')
        throw QuarnError("not a module (its signature is wrong)");
    m.revision = r.Byte();
    if (m.revision > 1)
        throw QuarnError("revision " + std::to_string(m.revision) + " is not 0 or 1");
    ParsedHeader h{};
    h.namesOffset = r.Word();
    const int flags = r.Byte();
    // Bit 4 lies between the multiplier and the high bits of the position count and belongs to
    // neither.
    r.Unused(flags, 0x10, "header byte 6");
    m.trackZeroStored = (flags & 0x80) == 0;
    m.tickMultiplier = ((flags >> 5) & 3) + 1;
    h.positionCount = (flags & 15) << 8 | r.Byte();
    m.restartPosition = r.Word();
    m.trackLength = r.Byte();
    h.trackCount = r.Byte();
    h.instrumentCount = r.Byte();
    h.subsongCount = r.Byte();
    return h;
}

// Need is asked item by item rather than once for the section, so the message names the first
// sub-song or position that is cut short.
void ReadPositions(Reader& r, ModuleFile& m, const ParsedHeader& h) {
    for (int s = 0; s < h.subsongCount; ++s) {
        r.Need(2, "sub-song " + std::to_string(s));
        m.subsongs.push_back(r.Word());
    }
    for (int p = 0; p < h.positionCount; ++p) {
        r.Need(positionSize, "position " + std::to_string(p));
        ModuleFile::Position position;
        for (int c = 0; c < 4; ++c) {
            position.track[c] = r.Byte();
            // The cast brings the sign back: 244 becomes -12.
            position.transpose[c] = static_cast<int8_t>(r.Byte());
        }
        m.positions.push_back(position);
    }
}

void ReadTracks(Reader& r, ModuleFile& m, const ParsedHeader& h) {
    // trackCount leaves out track 0, hence the + 1. All tracks begin at full length with empty
    // steps, and a track 0 that is not stored simply stays that way.
    m.tracks.assign(h.trackCount + 1, std::vector<ModuleFile::Step>(m.trackLength));
    for (int t = m.trackZeroStored ? 0 : 1; t <= h.trackCount; ++t) {
        for (auto& step : m.tracks[t]) {
            r.Need(stepSize, "track " + std::to_string(t));
            // Declarators separated by commas are evaluated in order, so b0 is the first byte in
            // the file.
            const int b0 = r.Byte(), b1 = r.Byte(), b2 = r.Byte();
            // Undoes WriteStep: 101, 35, 7 give note 101 >> 2 = 25, instrument 1 << 4 | 2 = 18,
            // command 3 and param 7.
            step = {.note = b0 >> 2,
                    .instrument = (b0 & 3) << 4 | b1 >> 4,
                    .command = b1 & 15,
                    .param = b2};
        }
    }
}

// Copies the header into an array so that the fields can be picked by byte index in the order the
// struct declares them, then reads as many playlist entries as byte 21 says. The name is left to
// ReadNames.
ModuleFile::Instrument ReadInstrument(Reader& r, int number) {
    const std::string where = InstrumentName(number);
    r.Need(instrumentHeaderSize, where);
    uint8_t b[instrumentHeaderSize];
    for (auto& byte : b) byte = static_cast<uint8_t>(r.Byte());
    for (int unused : {9, 10, 11})
        r.Unused(b[unused], 0xFF, where + " byte " + std::to_string(unused));
    // The two bits above the six of filterHigh.
    r.Unused(b[19], 0xC0, where + " byte 19");
    // filterSpeed is joined from its two places: 1 in the top bit of byte 12 and 5 in the upper
    // bits of byte 1 give 32 | 5 = 37. Values pass as far as their bits reach; whether they suit a
    // song is for CheckInstrumentHeader to say.
    ModuleFile::Instrument in{.volume = b[0],
                              .waveLength = b[1] & 7,
                              .attackTicks = b[2],
                              .attackVolume = b[3],
                              .decayTicks = b[4],
                              .decayVolume = b[5],
                              .sustainTicks = b[6],
                              .releaseTicks = b[7],
                              .releaseVolume = b[8],
                              .filterLow = b[12] & 127,
                              .filterHigh = b[19] & 63,
                              .filterSpeed = (b[12] >> 7) << 5 | b[1] >> 3,
                              .squareLow = b[16],
                              .squareHigh = b[17],
                              .squareSpeed = b[18],
                              .vibratoDelay = b[13],
                              .vibratoDepth = b[14] & 15,
                              .vibratoSpeed = b[15],
                              .cutFadeOut = (b[14] & 0x80) != 0,
                              .cutAheadTicks = (b[14] >> 4) & 7,
                              .playlistSpeed = b[20]};
    for (int e = 0; e < b[21]; ++e) {
        r.Need(playlistEntrySize, where + " entry " + std::to_string(e));
        const int b0 = r.Byte(), b1 = r.Byte(), p1 = r.Byte(), p2 = r.Byte();
        // Undoes WritePlaylistEntry: a first byte of 102 holds command 1 in its middle bits and 3
        // at the top, and its low bits 2 with a top bit of 1 in the next byte make waveform 2 << 1
        // | 1 = 5.
        in.playlist.push_back({.note = b1 & 63,
                               .fixedNote = (b1 & 0x40) != 0,
                               .waveform = (b0 & 3) << 1 | b1 >> 7,
                               .commands = {(b0 >> 2) & 7, b0 >> 5},
                               .params = {p1, p2}});
    }
    return in;
}

// The sections before the names were read by their counts alone, so the stored offset is a
// cross-check on them. As nothing may follow the last name either, each byte of an accepted module
// belongs to some part of it.
void ReadNames(Reader& r, ModuleFile& m, const ParsedHeader& h) {
    if (static_cast<size_t>(h.namesOffset) != r.at()) {
        throw QuarnError("names offset " + std::to_string(h.namesOffset) +
                              " is not the end of the last playlist entry (" +
                              std::to_string(r.at()) + ")");
    }
    m.name = r.Text("the song name");
    for (size_t i = 0; i < m.instruments.size(); ++i) {
        m.instruments[i].name = r.Text(InstrumentName(static_cast<int>(i) + 1) + " name");
    }
    if (r.at() != r.size()) {
        throw QuarnError(std::to_string(r.size() - r.at()) + " bytes follow the names area");
    }
}

// ---------------------------------------------------------------- limits

using Item = ModulePlace::Item;

// What `index` and `sub` mean depends on the item: position and channel, track and row, or
// instrument number (from 1) and playlist entry (from 0). `sub` is 0 where there is nothing to
// tell apart.
std::optional<BrokenLimit> Broken(Item item, int index, int sub, std::string field,
                                  std::string message) {
    return BrokenLimit{{item, index, sub, std::move(field)}, std::move(message)};
}

// For limits that are themselves out of range, so a value equal to the limit gets this message;
// Above is for limits that are still allowed.
std::string Below(const char* field, int value, const char* limit, int limitValue) {
    return std::string(field) + " " + std::to_string(value) + " is not below " + limit + " " +
           std::to_string(limitValue);
}

std::string Above(const char* field, int value, const char* limit, int limitValue) {
    return std::string(field) + " " + std::to_string(value) + " is above " + limit + " " +
           std::to_string(limitValue);
}

// The empty song is tested first: with no positions, even restartPosition 0 would fail the later
// comparison and hide the real cause.
std::optional<BrokenLimit> CheckSong(const ModuleFile& m) {
    const int positionCount = static_cast<int>(m.positions.size());
    // The highest track number rather than how many there are. Without tracks it is -1, so even a
    // position that names track 0 is refused.
    const int trackCount = static_cast<int>(m.tracks.size()) - 1;
    if (positionCount < 1)
        return Broken(Item::Header, 0, 0, "positions",
                      "positionCount is 0; a song needs at least 1 position");
    if (m.trackLength < 1)
        return Broken(Item::Header, 0, 0, "trackLength",
                      "trackLength is 0; a track needs at least 1 row");
    if (m.restartPosition >= positionCount) {
        return Broken(Item::Header, 0, 0, "restartPosition",
                      Below("restartPosition", m.restartPosition, "positionCount", positionCount));
    }
    for (int s = 0; s < static_cast<int>(m.subsongs.size()); ++s) {
        if (m.subsongs[s] >= positionCount) {
            return Broken(Item::Subsong, s, 0, "start",
                          Below("sub-song start", m.subsongs[s], "positionCount", positionCount));
        }
    }
    for (int p = 0; p < positionCount; ++p) {
        for (int c = 0; c < 4; ++c) {
            // Equality passes: with 5 entries in `tracks`, number 4 is the last one and 5 is
            // refused.
            if (m.positions[p].track[c] > trackCount) {
                return Broken(
                    Item::Position, p, c, "track",
                    Above("track number", m.positions[p].track[c], "trackCount", trackCount));
            }
        }
    }
    return std::nullopt;
}

std::optional<BrokenLimit> CheckSteps(const ModuleFile& m) {
    const int instrumentCount = static_cast<int>(m.instruments.size());
    for (int t = 0; t < static_cast<int>(m.tracks.size()); ++t) {
        for (int row = 0; row < static_cast<int>(m.tracks[t].size()); ++row) {
            const auto& s = m.tracks[t][row];
            // Numbers start at 1, so one equal to the count still names an instrument, and 0
            // passes whatever the count.
            if (s.instrument > instrumentCount) {
                return Broken(
                    Item::Step, t, row, "instrument",
                    Above("instrument number", s.instrument, "instrumentCount", instrumentCount));
            }
            // These two commands lower the highest note to 60; under the others a step may use all
            // of the field's 0..63.
            if ((s.command == 3 || s.command == 5) && s.note > 60) {
                return Broken(Item::Step, t, row, "note",
                              Above("tone portamento note", s.note, "the highest note", 60));
            }
            if (s.command == 9 && s.param > 64) {
                return Broken(Item::Step, t, row, "param",
                              Above("command 9 square width", s.param, "the widest square", 64));
            }
        }
    }
    return std::nullopt;
}

// Returns at the first broken field, in the order of the groups below. Each list pairs a field's
// name with its value, so the message and the reported place use the same string.
std::optional<BrokenLimit> CheckInstrumentHeader(const ModuleFile::Instrument& in, int number) {
    auto broken = [&](const char* field, std::string message) {
        return Broken(Item::Instrument, number, 0, field, std::move(message));
    };
    if (in.waveLength > 5)
        return broken("waveLength", Above("waveLength", in.waveLength, "the longest wave", 5));
    // sustainTicks is absent because it may be 0, a value RandomInstrument also draws.
    const std::pair<const char*, int> lengths[] = {{"attackTicks", in.attackTicks},
                                                   {"decayTicks", in.decayTicks},
                                                   {"releaseTicks", in.releaseTicks}};
    for (const auto& [field, value] : lengths) {
        if (value < 1)
            return broken(field,
                          std::string(field) + " is 0; an envelope phase lasts at least 1 tick");
    }
    const std::pair<const char*, int> volumes[] = {{"volume", in.volume},
                                                   {"attackVolume", in.attackVolume},
                                                   {"decayVolume", in.decayVolume},
                                                   {"releaseVolume", in.releaseVolume}};
    for (const auto& [field, value] : volumes) {
        if (value > 64) return broken(field, Above(field, value, "the full volume", 64));
    }
    // The byte of filterLow can hold up to 127, so a module may parse and still fail here. The two
    // bounds are not compared with each other, as either may be the larger.
    const std::pair<const char*, int> filters[] = {{"filterLow", in.filterLow},
                                                   {"filterHigh", in.filterHigh}};
    for (const auto& [field, value] : filters) {
        if (value < 1 || value > 63)
            return broken(field, std::string(field) + " " + std::to_string(value) +
                                     " is outside the filter positions 1..63");
    }
    const std::pair<const char*, int> squares[] = {{"squareLow", in.squareLow},
                                                   {"squareHigh", in.squareHigh}};
    for (const auto& [field, value] : squares) {
        if (value > 64) return broken(field, Above(field, value, "the widest square", 64));
    }
    return std::nullopt;
}

// What a param may be hangs on the command beside it: 0 and 3 set a bound, the others leave it
// free. Both slots follow the same rules and are reported as param 1 and param 2, though their
// indexes are 0 and 1.
std::optional<BrokenLimit> CheckPlaylist(const ModuleFile::Instrument& in, int number) {
    for (int e = 0; e < static_cast<int>(in.playlist.size()); ++e) {
        const auto& entry = in.playlist[e];
        // The field has three bits, so 5 to 7 can come out of Parse and are first refused here.
        if (entry.waveform > 4) {
            return Broken(Item::PlaylistEntry, number, e, "waveform",
                          Above("playlist waveform", entry.waveform, "noise", 4));
        }
        for (int k = 0; k < 2; ++k) {
            const int p = entry.params[k];
            if (entry.commands[k] == 0 && p > 63) {
                return Broken(
                    Item::PlaylistEntry, number, e, k == 0 ? "param 1" : "param 2",
                    Above("playlist filter position", p, "the highest filter position", 63));
            }
            if (entry.commands[k] == 3 && p > 64) {
                return Broken(Item::PlaylistEntry, number, e, k == 0 ? "param 1" : "param 2",
                              Above("playlist square width", p, "the widest square", 64));
            }
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- random modules

// splitmix64: small, and the same sequence everywhere (the standard
// distributions are not).
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // The sequence relies on unsigned arithmetic wrapping at 64 bits. The state moves on by a
    // constant and the mixing works on a copy, so the output never feeds back into the state.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included and `high` must not be below `low`, or the modulus could become 0. A
    // draw of 10 in Range(1, 4) gives 1 + 10 % 4 = 3. Even a range of one value uses up a draw.
    int Range(int low, int high) {
        return low + static_cast<int>(Next() % static_cast<uint64_t>(high - low + 1));
    }
    // Chance(25) holds for 0..24 out of 0..99. It takes one draw whatever the answer.
    bool Chance(int percent) { return Range(0, 99) < percent; }

  private:
    uint64_t state_;
};

// About one character in ten may be a control character or a byte above 126, but not 0, which
// Writer::Text refuses.
std::string RandomName(Random& random) {
    std::string name;
    const int length = random.Range(0, 12);
    for (int i = 0; i < length; ++i) {
        name += static_cast<char>(random.Chance(90) ? random.Range(32, 126) : random.Range(1, 255));
    }
    return name;
}

// Notes end at 60 whatever the command, and instruments at the count, so the result passes
// CheckSteps without looking back at it.
ModuleFile::Step RandomStep(Random& random, int instrumentCount) {
    if (random.Chance(40)) return {};
    ModuleFile::Step s{.note = random.Chance(70) ? random.Range(1, 60) : 0,
                       .instrument = random.Chance(50) ? random.Range(0, instrumentCount) : 0};
    if (random.Chance(50)) {
        s.command = random.Range(0, 15);
        s.param = random.Range(0, 255);
        // A second draw replaces the param to stay within the limit of CheckSteps. Command 15 is
        // narrowed in the same way, although no check here bounds it.
        if (s.command == 9) s.param = random.Range(0, 64);
        if (s.command == 15) s.param = random.Range(1, 12);
    }
    return s;
}

// Commands 0 and 3 keep to the limits of CheckPlaylist. Command 5 is held to the playlist's own
// length, which no check here asks for.
int RandomPlaylistParam(Random& random, int command, int playlistLength) {
    switch (command) {
    case 0:
        return random.Range(0, 63);
    case 3:
        return random.Range(0, 64);
    case 5:
        return random.Range(0, playlistLength);
    default:
        return random.Range(0, 255);
    }
}

ModuleFile::Instrument RandomInstrument(Random& random) {
    // Braced initializers are evaluated from left to right, so the draws have a fixed order, and
    // moving a field changes what a seed produces. The ranges stay inside CheckInstrumentHeader:
    // volumes and squares up to 64, filters within 1..63, the three checked phases from 1 tick.
    ModuleFile::Instrument in{.name = RandomName(random),
                              .volume = random.Range(0, 64),
                              .waveLength = random.Range(0, 5),
                              .attackTicks = random.Range(1, 20),
                              .attackVolume = random.Range(0, 64),
                              .decayTicks = random.Range(1, 20),
                              .decayVolume = random.Range(0, 64),
                              .sustainTicks = random.Range(0, 40),
                              .releaseTicks = random.Range(1, 40),
                              .releaseVolume = random.Range(0, 64),
                              .filterLow = random.Range(1, 31),
                              .filterHigh = random.Range(33, 63),
                              .filterSpeed = random.Range(0, 63),
                              .squareLow = random.Range(0, 31),
                              .squareHigh = random.Range(32, 64),
                              .squareSpeed = random.Range(0, 8),
                              .vibratoDelay = random.Range(0, 20),
                              .vibratoDepth = random.Range(0, 15),
                              .vibratoSpeed = random.Range(0, 63),
                              .cutFadeOut = random.Chance(30),
                              .cutAheadTicks = random.Chance(30) ? random.Range(1, 7) : 0,
                              .playlistSpeed = random.Range(0, 6)};
    // The instrument start sorts each pair of bounds, so either order plays.
    if (random.Chance(25)) std::swap(in.filterLow, in.filterHigh);
    if (random.Chance(25)) std::swap(in.squareLow, in.squareHigh);
    // Drawn before the entries because the param of command 5 depends on it.
    const int length = random.Range(0, 12);
    for (int e = 0; e < length; ++e) {
        ModuleFile::PlaylistEntry entry{.note = random.Chance(60) ? random.Range(1, 60) : 0,
                                        .fixedNote = random.Chance(20),
                                        .waveform = random.Range(0, 4),
                                        .commands = {random.Range(0, 7), random.Range(0, 7)}};
        // The params wait until the entry exists, since their ranges follow from the commands just
        // drawn.
        for (int k = 0; k < 2; ++k)
            entry.params[k] = RandomPlaylistParam(random, entry.commands[k], length);
        in.playlist.push_back(entry);
    }
    return in;
}

}  // namespace

// Adds up the sections before the names without writing them, so a change to any layout above has
// to be matched here or ReadNames refuses the result. One position, no sub-songs or instruments
// and one stored track of 16 rows give moduleHeaderSize + positionSize + 16 * stepSize.
int NamesOffset(const ModuleFile& m) {
    // A track 0 that is not stored takes no bytes; the test for an empty list keeps the count from
    // falling to -1.
    const int tracks =
        static_cast<int>(m.tracks.size()) - (m.trackZeroStored || m.tracks.empty() ? 0 : 1);
    int offset = moduleHeaderSize + 2 * static_cast<int>(m.subsongs.size()) +
                 positionSize * static_cast<int>(m.positions.size()) +
                 stepSize * m.trackLength * tracks;
    for (const auto& in : m.instruments) {
        offset += instrumentHeaderSize + playlistEntrySize * static_cast<int>(in.playlist.size());
    }
    return offset;
}

// Throws on values a field cannot hold but does not call FindBrokenLimit, so a module that breaks
// a song limit can still be written.
std::vector<uint8_t> Serialize(const ModuleFile& m) {
    Writer w;
    WriteHeader(w, m);
    for (size_t s = 0; s < m.subsongs.size(); ++s)
        w.Word(Checked(m.subsongs[s], 0, 65535, "sub-song " + std::to_string(s)));
    for (size_t p = 0; p < m.positions.size(); ++p) {
        for (int c = 0; c < 4; ++c) {
            const std::string where =
                "position " + std::to_string(p) + " channel " + std::to_string(c);
            w.Byte(Checked(m.positions[p].track[c], 0, 255, where + " track"));
            // The mask makes a negative transpose its two's complement byte, -12 becoming 244,
            // which ReadPositions casts back.
            w.Byte(Checked(m.positions[p].transpose[c], -128, 127, where + " transpose") & 255);
        }
    }
    WriteTracks(w, m);
    for (size_t i = 0; i < m.instruments.size(); ++i)
        WriteInstrument(w, m.instruments[i], static_cast<int>(i) + 1);
    // The names begin where the header's offset points: first the song's, then one per instrument
    // in order, empty ones included.
    w.Text(m.name, "the song name");
    for (size_t i = 0; i < m.instruments.size(); ++i) {
        w.Text(m.instruments[i].name, InstrumentName(static_cast<int>(i) + 1) + " name");
    }
    // The loader refuses this one length whatever the bytes hold.
    if (w.bytes.size() == 65536)
        throw QuarnError("a module of exactly 65536 bytes cannot be loaded");
    // A member is not moved from implicitly on return, so without std::move the whole module would
    // be copied.
    return std::move(w.bytes);
}

// The readers share one position and each goes on where the last one stopped, so their calls
// cannot change places. A module that parses may still break a limit that FindBrokenLimit reports.
ModuleFile Parse(std::span<const uint8_t> bytes) {
    if (bytes.size() == 65536)
        throw QuarnError("a module of exactly 65536 bytes cannot be loaded");
    Reader r(bytes);
    ModuleFile m;
    const ParsedHeader h = ReadHeader(r, m);
    ReadPositions(r, m, h);
    ReadTracks(r, m, h);
    for (int i = 1; i <= h.instrumentCount; ++i) m.instruments.push_back(ReadInstrument(r, i));
    ReadNames(r, m, h);
    return m;
}

// The song is checked before the steps, and each instrument's header before its playlist. An empty
// result does not promise that Serialize accepts the module: field widths and the names offset are
// tested there.
std::optional<BrokenLimit> FindBrokenLimit(const ModuleFile& m) {
    if (auto broken = CheckSong(m)) return broken;
    if (auto broken = CheckSteps(m)) return broken;
    for (int i = 0; i < static_cast<int>(m.instruments.size()); ++i) {
        if (auto broken = CheckInstrumentHeader(m.instruments[i], i + 1)) return broken;
        if (auto broken = CheckPlaylist(m.instruments[i], i + 1)) return broken;
    }
    return std::nullopt;
}

// Counts are drawn before the things that refer to them, so the positions, sub-songs and steps
// point at tracks, positions and instruments that exist. A seed gives the same module each time;
// adding, dropping or moving a draw changes it.
ModuleFile RandomValidModule(uint64_t seed) {
    Random random(seed);
    ModuleFile m{.name = RandomName(random),
                 .revision = random.Chance(80) ? 1 : 0,
                 .tickMultiplier = random.Range(1, 4),
                 .trackZeroStored = random.Chance(50),
                 .trackLength = random.Range(1, 48)};
    // With at most 12 positions, 13 tracks of 48 rows and 10 instruments, the names offset stays
    // far below its limit of 65535.
    const int positionCount = random.Range(1, 12);
    const int trackCount = random.Range(0, 12);
    const int instrumentCount = random.Range(0, 10);
    m.restartPosition = random.Range(0, positionCount - 1);
    for (int s = random.Range(0, 3); s > 0; --s)
        m.subsongs.push_back(random.Range(0, positionCount - 1));
    for (int p = 0; p < positionCount; ++p) {
        ModuleFile::Position position;
        for (int c = 0; c < 4; ++c) {
            position.track[c] = random.Range(0, trackCount);
            position.transpose[c] =
                random.Chance(80) ? random.Range(-12, 12) : random.Range(-128, 127);
        }
        m.positions.push_back(position);
    }
    m.tracks.resize(trackCount + 1);
    for (int t = 0; t <= trackCount; ++t) {
        m.tracks[t].resize(m.trackLength);
        // WriteTracks throws when a track 0 that is not stored has content, so its rows are sized
        // but left empty, just as ReadTracks would return them.
        if (t == 0 && !m.trackZeroStored) continue;
        for (auto& step : m.tracks[t]) step = RandomStep(random, instrumentCount);
    }
    for (int i = 0; i < instrumentCount; ++i) m.instruments.push_back(RandomInstrument(random));
    return m;
}
