// The replayer: one module, four channels and the playback state that moves
// the song forward a tick at a time. The sound driver reads
// module.tickMultiplier, calls Tick that many times per frame and reads each
// channel's outVolume, outPeriod and waveBuffer after every tick.
#pragma once

#include <cstdint>

#include "music/channel.h"
#include "music/module.h"
#include "music/wave_bank.h"

// The song's frame is 1/50 s: module.tickMultiplier ticks, and the unit the
// sound driver's blocks are counted in.
inline constexpr int32_t audioFramesPerSecond = 50;

class Sequencer {
  public:
    Sequencer();
    ~Sequencer();
    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;

    // With a bank the caller keeps it; with null the Sequencer creates and
    // owns one (null again if that allocation fails: nothing will play).
    void AttachWaveBank(const WaveBank* bank);
    // 1 when the whole module was decoded and keeps every playback limit,
    // 0 otherwise (the module is then left empty). DecodeModule says why.
    int32_t LoadModule(const uint8_t* bytes, int32_t length);
    // 1 when sub-song n (0 = the main song) exists and was started.
    int32_t StartSong(int32_t n);
    // One tick; does nothing while no module is loaded or no bank attached.
    void Tick();
    void ReadStep(int32_t c);
    void UpdateChannel(int32_t c);
    void RunPlaylistCommand(int32_t c, int32_t command, int32_t param);
    void CommitChannel(int32_t c);

    Module module;
    const WaveBank* waveBank = nullptr;  // read-only once built
    int32_t ownsWaveBank = 0;
    Channel channels[4];
    int32_t rowCountdown = 0;  // ticks left in the row; a row is read at 0 or less
    int32_t loadPositionPending = 0;
    int32_t breakPending = 0;
    int32_t globalVolume = 0;  // 0..64
    int32_t ticksPerRow = 0;
    int32_t position = 0;
    int32_t jumpPosition = 0;
    int32_t row = 0;
    int32_t jumpRow = 0;
    // Unfiltered triangle, sawtooth, square (the channel's own buffer, set
    // when rebuilt) and noise bases.
    const int8_t* waveSources[4] = {};
    int32_t noiseSeed = 0;  // never reset, not even by StartSong

  private:
    // False when a note delay holds the rest of the step back.
    bool RunCommandBeforeInstrument(Channel& ch, const TrackStep& step);
};
