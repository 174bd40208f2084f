// One of the four voices: what the sequencer sets on it (instrument start,
// note, track commands) and the per-tick state that turns that into the three
// outputs the mixer reads after every tick: outVolume, outPeriod and the
// 640-sample loop in waveBuffer. The per-tick steps below work on one channel,
// its instrument and the wave bank; Sequencer::UpdateChannel runs them in
// the order they are declared.
#pragma once

#include <array>
#include <cstdint>

#include "music/module.h"
#include "music/wave_bank.h"

inline constexpr int32_t waveBufferLength = 640;  // samples; one more holds a copy of sample 0

struct Channel {
    int32_t outVolume = 0;  // 0..64
    int32_t outPeriod = 0;  // 113..3424 once a period was handed over, 0 before
    int8_t waveBuffer[waveBufferLength + 1] = {};
    int32_t trackNumber = 0;
    int32_t transpose = 0;
    int32_t aheadTrack = 0;     // track of the following position
    int32_t envelopeLevel = 0;  // 8.8 fixed point, 64 << 8 = full
    int32_t attackTicksLeft = 0;
    int32_t attackStep = 0;
    int32_t decayTicksLeft = 0;
    int32_t decayStep = 0;
    int32_t sustainTicksLeft = 0;
    int32_t releaseTicksLeft = 0;
    int32_t releaseStep = 0;
    const Instrument* instrument = nullptr;  // started last on this channel
    int32_t playlistNote = 0;
    int32_t trackNote = 0;
    int32_t vibratoOffset = 0;
    int32_t noteVolume = 0;
    int32_t subVolume = 0;
    int32_t channelVolume = 0;
    int32_t waveChanged = 0;  // once set, every hand-over leaves waveSource's wave in waveBuffer
    int32_t waveform = 0;     // 0 triangle, 1 sawtooth, 2 square, 3 noise
    int32_t rebuildSquare = 0;
    int32_t periodChanged = 0;
    int32_t holdSquareWidth = 0;  // skip the next playlist command 3
    int32_t fixedNote = 0;
    int32_t volumeUp = 0;    // per tick, this row
    int32_t volumeDown = 0;  // per tick, this row
    int32_t cutAheadTicks = 0;
    int32_t cutFadeOut = 0;
    int32_t fadeTicks = 0;
    int32_t slideSpeed = 0;
    int32_t slideOffset = 0;
    int32_t slideTarget = 0;
    int32_t slideActive = 0;
    int32_t slideToTarget = 0;
    int32_t playlistSlideSpeed = 0;
    int32_t playlistSlideOffset = 0;
    int32_t playlistSlideActive = 0;
    int32_t vibratoDelay = 0;
    int32_t vibratoPhase = 0;  // 0..63
    int32_t vibratoDepth = 0;
    int32_t vibratoSpeed = 0;
    int32_t squareActive = 0;
    int32_t squareStart = 0;
    int32_t squareWait = 0;
    int32_t squareLow = 0;
    int32_t squareHigh = 0;
    int32_t squareWidth = 0;  // in units of the current wave length
    int32_t squareStep = 0;
    int32_t squareEntering = 0;
    int32_t filterActive = 0;
    int32_t filterStart = 0;
    int32_t filterWait = 0;
    int32_t filterLow = 0;
    int32_t filterHigh = 0;
    int32_t filterLevel = 0;  // filter position, 32 = unfiltered
    int32_t filterStep = 0;
    int32_t filterSpeed = 0;
    int32_t filterEntering = 0;
    int32_t playlistIndex = 0;
    int32_t playlistSpeed = 0;
    int32_t playlistWait = 0;
    int32_t waveLength = 0;  // 0..5: 4 << waveLength samples
    const PlaylistEntry* playlist = nullptr;
    int32_t delayTicks = 0;
    int32_t delayArmed = 0;
    int32_t cutTicks = 0;
    int32_t cutArmed = 0;
    const int8_t* waveSource = nullptr;
    int32_t computedPeriod = 0;
    int32_t computedVolume = 0;
    int8_t squareBuffer[128] = {};
    // What squareBuffer holds: squareSourceLength samples resampled from
    // squareSource (0 and null before the first rebuild).
    const int8_t* squareSource = nullptr;
    int32_t squareSourceLength = 0;
    // What waveBuffer holds: loopLength samples of loopSource repeated (0 and
    // null before the first fill, null again once squareBuffer was rewritten).
    const int8_t* loopSource = nullptr;
    int32_t loopLength = 0;
    // Counts the writes of waveBuffer (fills and resets, never reset
    // itself), so that a copy of the loop can tell whether it is current.
    uint32_t loopWrites = 0;

    // Silent, no instrument, both buffers zero (a write of the loop), full
    // channel volume.
    void Reset();
    // Envelope steps and lengths from instrument.
    void PrepareEnvelope();
};

// Period per note; note 0 is 0 and is raised by the period clamp.
extern const std::array<int32_t, 61> PeriodTable;
extern const std::array<int32_t, 64> VibratoTable;
// Offset of the 4 << w sample waveform inside a triangle or sawtooth group.
extern const std::array<int32_t, 6> WaveOffsetTable;

inline constexpr int32_t minPeriod = 113;
inline constexpr int32_t maxPeriod = 3424;
inline constexpr int32_t maxNote = 60;

// One step of the noise offset generator shared by the four channels.
int32_t AdvanceNoiseSeed(int32_t seed);

// The replayer's arithmetic is 32-bit two's complement: offsets that a slide
// keeps moving for hours wrap instead of overflowing.
inline int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// The next step starts an instrument: cut cutAheadTicks before the row ends.
// Once armed, the look-ahead is done for this instrument.
void ArmLookAheadCut(Channel& ch, int32_t ticksPerRow);
// Note cut, envelope, volume slide, portamento and vibrato.
void RunVoice(Channel& ch);
// Moves the playlist on by a tick. When an entry is due, takes its place,
// speed and waveform and returns it for its commands and its note.
const PlaylistEntry* AdvancePlaylist(Channel& ch);
// One playlist command (0..7) with its parameter; `revision` is the module's.
void RunPlaylistCommand(Channel& ch, int32_t revision, int32_t command, int32_t param);
void TakePlaylistNote(Channel& ch, const PlaylistEntry& e);
// Playlist slide, square-width and filter modulation.
void RunModulations(Channel& ch);
// Rebuilds squareBuffer from the bank when the channel plays a square or a
// modulation asked for it; true when it did.
bool RebuildSquareIfDue(Channel& ch, const WaveBank& bank);
// Points waveSource into the wave sources (triangle, sawtooth, square,
// noise bases) when the wave changed; noise takes the next noise offset.
void ChooseWaveSource(Channel& ch, const int8_t* const waveSources[4], int32_t& noiseSeed);
// computedPeriod and computedVolume from this tick's state.
void ComputeOutputs(Channel& ch, int32_t globalVolume);
// The hand-over: outVolume, outPeriod when it changed, and the wave loop.
void CommitChannel(Channel& ch);
// A wave loop: `length` samples of `source` (a length that divides the
// loop) over and over, then the copy of the first.
void FillWaveLoop(int8_t (&buffer)[waveBufferLength + 1], const int8_t* source, int32_t length);
