// Every waveform a channel can play, generated once before playback and only
// read afterwards, as laid out in music/wave_layout.h.
#pragma once

#include <array>
#include <cstdint>

#include "music/wave_layout.h"

// The fixed noise samples of the unfiltered set, made at compile time by the
// generator they were taken from.
extern const std::array<int8_t, noiseLength> NoiseTable;

class WaveBank {
  public:
    // Generates the whole bank; cannot fail. 410760 bytes: create it on the heap.
    WaveBank();
    WaveBank(const WaveBank&) = delete;
    WaveBank& operator=(const WaveBank&) = delete;

    // Fills the unfiltered set, then derives the 62 filtered sets from it.
    void Build();

    const int8_t* Set(int32_t set) const { return samples + set * waveSetSize; }

    int8_t samples[waveBankSize];
};
