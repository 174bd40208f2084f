// A module file as a plain, readable value: every field the file stores, in
// the file's own units, with counts implied by the tables' sizes.
//
// Serialize writes the canonical layout (header, sub-songs, positions, tracks,
// instruments with their playlists, then the names area directly after the
// last playlist entry). Parse accepts exactly that layout and nothing else:
// unused bits must be zero, the names offset must point just past the last
// playlist entry and the file must end with the last name's NUL. Either one
// throws QuarnError with a message naming the offending item. Its
// memory is bounded as the loader's is (music/module.h): by the header's
// field widths.
//
// A model may break the limits playback relies on (tests build such modules on
// purpose); FindBrokenLimit names the first one that does.
//
// Designated initialisers read as a description of the song:
//   ModuleFile song{.trackLength = 4,
//                   .positions = {{.track = {1, 0, 0, 0}}},
//                   .tracks = {{}, {{.note = 25, .instrument = 1}}},
//                   .instruments = {{.name = "bass", .playlist = {{.waveform = 2}}}}};
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/error.h"

struct ModuleFile {
    struct Position {
        std::array<int, 4> track{};      // track number per channel, 0..255
        std::array<int, 4> transpose{};  // note transpose per channel, -128..127
        bool operator==(const Position&) const = default;
    };

    struct Step {
        int note = 0;        // 0..63, 0 = no note
        int instrument = 0;  // 0..63, 0 = no instrument
        int command = 0;     // 0..15
        int param = 0;       // 0..255
        bool operator==(const Step&) const = default;
    };

    struct PlaylistEntry {
        int note = 0;  // 0..63, 0 = keep the current note
        bool fixedNote = false;
        int waveform = 0;               // 0..7: 0 keep, 1 triangle, 2 sawtooth, 3 square, 4 noise
        std::array<int, 2> commands{};  // 0..7 each, run first then second
        std::array<int, 2> params{};    // 0..255 each
        bool operator==(const PlaylistEntry&) const = default;
    };

    // The defaults are a plain instrument that keeps every playback limit:
    // full volume, one-tick envelope phases at full level, wide modulation
    // bounds that do nothing until a playlist switches them on.
    struct Instrument {
        std::string name{};
        int volume = 64;     // 0..255 stored, 0..64 playable
        int waveLength = 0;  // 0..7 stored, 0..5 playable: 4 << waveLength samples
        int attackTicks = 1;
        int attackVolume = 64;
        int decayTicks = 1;
        int decayVolume = 64;
        int sustainTicks = 0;
        int releaseTicks = 1;
        int releaseVolume = 64;
        int filterLow = 1;    // 0..127 stored, 1..63 playable
        int filterHigh = 63;  // 0..63
        int filterSpeed = 0;  // 0..63
        int squareLow = 0;    // 0..255 stored, 0..64 playable
        int squareHigh = 64;
        int squareSpeed = 1;
        int vibratoDelay = 0;
        int vibratoDepth = 0;  // 0..15
        int vibratoSpeed = 0;
        bool cutFadeOut = false;
        int cutAheadTicks = 0;  // 0..7
        int playlistSpeed = 1;
        std::vector<PlaylistEntry> playlist{};  // at most 255 entries
        bool operator==(const Instrument&) const = default;
    };

    std::string name{};      // song name; no text in a module may hold a NUL
    int revision = 1;        // 0..255 stored, 0 or 1 loadable
    int tickMultiplier = 1;  // 1..4 ticks per 1/50 s
    // False sets the header flag: track 0 is not stored and reads as all
    // empty, so tracks[0] must then be empty.
    bool trackZeroStored = true;
    int restartPosition = 0;            // 0..65535
    int trackLength = 1;                // rows per track, 0..255
    std::vector<int> subsongs{};        // start positions, at most 255
    std::vector<Position> positions{};  // at most 4095
    // tracks[t] is track t, 0..255 of them in all. A track shorter than
    // trackLength is written padded with empty steps; Parse always gives full
    // tracks.
    std::vector<std::vector<Step>> tracks{};
    // instruments[i] is instrument i + 1; at most 255.
    std::vector<Instrument> instruments{};

    bool operator==(const ModuleFile&) const = default;
};

// Sizes of the stored records in bytes.
inline constexpr int moduleHeaderSize = 14;
inline constexpr int instrumentHeaderSize = 22;
inline constexpr int playlistEntrySize = 4;
inline constexpr int stepSize = 3;
inline constexpr int positionSize = 8;

std::vector<uint8_t> Serialize(const ModuleFile& module);
ModuleFile Parse(std::span<const uint8_t> bytes);

// Offset of the names area in the canonical layout (= end of the last
// playlist entry).
int NamesOffset(const ModuleFile& module);

// Where a value sits in a module, for callers that can point at its source.
struct ModulePlace {
    enum class Item { Header, Subsong, Position, Step, Instrument, PlaylistEntry };
    Item item = Item::Header;
    int index = 0;      // sub-song index, position, track number or instrument number (1-based)
    int sub = 0;        // channel of a position, row of a step, entry of a playlist
    std::string field;  // the model's field name
    bool operator==(const ModulePlace&) const = default;
};

struct BrokenLimit {
    ModulePlace place;
    std::string message;  // names the limit and the values that break it
};

// The first limit playback relies on that the module breaks, or nothing.
// Checked: positionCount and trackLength at least 1; restartPosition and every
// sub-song start below positionCount; track numbers at most trackCount;
// instrument numbers at most instrumentCount; no note above 60 with a tone
// portamento (track commands 3 and 5); track command 9 widths at most 64;
// waveLength at most 5; attack, decay and release at least 1 tick; volumes at
// most 64; filter bounds 1..63; square bounds at most 64; playlist waveforms at
// most 4; playlist command 0 levels at most 63; playlist command 3 widths at
// most 64.
std::optional<BrokenLimit> FindBrokenLimit(const ModuleFile& module);

// A random module that keeps every limit above, the same for the same seed on
// every machine. Beyond the limits it keeps modulation bounds apart (so a
// walk cannot run away) and never sets a speed of 0 ticks per row (so the
// song always moves on). Names hold any byte but NUL.
ModuleFile RandomValidModule(uint64_t seed);
