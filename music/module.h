// The decoded chip-tune module and its loader. A module is outside input: the
// loader reads it through its length only, and refuses (ModuleLimit says why)
// every module that breaks a limit playback indexes or divides by:
//   - length below 14 or exactly 65536, magic "THX", revision 0 or 1;
//   - the names area: offset inside the bytes, every name NUL-terminated
//     inside them;
//   - every sub-song entry, position, track step, instrument header and
//     playlist entry wholly inside the length;
//   - positionCount and trackLength at least 1; restartPosition and every
//     sub-song start below positionCount; every track number in the
//     positions at most trackCount; every instrument number in the tracks
//     at most instrumentCount;
//   - per instrument: waveLength at most 5; attack, decay and release at
//     least 1 tick; volume, attackVolume, decayVolume, releaseVolume at most
//     64; playlist waveforms at most 4.
// Memory is bounded by the header's field widths: at most 4095 positions,
// 256 tracks of 255 steps, 255 instruments and 255 sub-songs (about 1 MB),
// and decoding stops at the first record the bytes do not hold.
// Filter positions and square widths also leave their range at run time
// (modulation walks, widths kept across instruments), so playback guards
// those where it uses them instead of the loader refusing their sources.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct Position {
    int32_t track[4];      // per channel, 0..255
    int32_t transpose[4];  // per channel, -128..127
};

struct TrackStep {
    int32_t note;        // 0..63, 0 = no note
    int32_t instrument;  // 0..63, 0 = no instrument
    int32_t command;     // 0..15
    int32_t param;       // 0..255
};

struct PlaylistEntry {
    int32_t note;         // 0..63, 0 = keep the current note
    int32_t fixedNote;    // flag
    int32_t waveform;     // 0 keep, 1 triangle, 2 sawtooth, 3 square, 4 noise
    int32_t commands[2];  // 0..7, run first then second
    int32_t params[2];    // 0..255
};

struct Instrument {
    std::string name;
    int32_t volume;
    int32_t waveLength;  // 4 << waveLength samples
    int32_t attackTicks;
    int32_t attackVolume;
    int32_t decayTicks;
    int32_t decayVolume;
    int32_t sustainTicks;
    int32_t releaseTicks;
    int32_t releaseVolume;
    int32_t filterLow;
    int32_t filterHigh;
    int32_t filterSpeed;  // 0..63
    int32_t squareLow;
    int32_t squareHigh;
    int32_t squareSpeed;  // ticks between square-width steps
    int32_t vibratoDelay;
    int32_t vibratoDepth;
    int32_t vibratoSpeed;
    int32_t cutFadeOut;     // flag
    int32_t cutAheadTicks;  // 0..7
    int32_t playlistSpeed;
    int32_t playlistLength;
    std::vector<PlaylistEntry> playlist;
};

struct Module {
    std::string name;
    int32_t restartPosition = 0;
    int32_t positionCount = 0;
    int32_t trackLength = 0;
    int32_t trackCount = 0;  // highest track number: trackCount + 1 tracks
    int32_t instrumentCount = 0;
    int32_t subsongCount = 0;
    int32_t revision = 0;
    int32_t tickMultiplier = 0;  // ticks per 1/50 s, 1..4 once loaded
    std::vector<Position> positions;
    std::vector<std::vector<TrackStep>> tracks;
    // instrumentCount + 1 slots; slot 0 stands for "no instrument" and stays empty.
    std::vector<Instrument> instruments;
    std::vector<int32_t> subsongStarts;

    // Every count 0, every table empty. The tables own their memory, so
    // emptying them is also what releases it.
    void Clear() { *this = Module{}; }
    void Release() { Clear(); }
};

// Why a module was refused; None when it loaded.
enum class ModuleLimit {
    None,
    Length,
    Magic,
    Revision,
    NamesOffset,
    Name,
    SubsongList,
    PositionList,
    Tracks,
    Instruments,
    Playlist,
    PositionCount,
    TrackLength,
    RestartPosition,
    SubsongStart,
    TrackNumber,
    InstrumentNumber,
    WaveLength,
    AttackTicks,
    DecayTicks,
    ReleaseTicks,
    Volume,
    AttackVolume,
    DecayVolume,
    ReleaseVolume,
    PlaylistWaveform,
    OutOfMemory,
};

// A short identifier of the limit ("restartPosition") and one sentence that
// states it ("restartPosition is below positionCount").
const char* ModuleLimitName(ModuleLimit limit);
const char* ModuleLimitRule(ModuleLimit limit);

// True when the bytes start with the module signature (whatever follows).
bool HasModuleSignature(std::span<const uint8_t> bytes);

// Decodes bytes into module (which is cleared first). On a refusal the module
// holds what was decoded before it and must not be played.
ModuleLimit DecodeModule(std::span<const uint8_t> bytes, Module& module);
