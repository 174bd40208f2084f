// Every waveform a channel can play, as laid out in music/wave_layout.h:
// generated once before playback and only read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "music/wave_layout.h"

// The fixed noise samples of the unfiltered set, made at compile time by the
// generator they were taken from.
extern const std::array<int8_t, noiseLength> NoiseTable;

// 410760 bytes: keep it on the heap or in static storage. A plain aggregate,
// so that a bank generated when a program is built can be one of its
// constants.
struct WaveBank {
    // Generates the whole bank, the unfiltered set and then the 62 filtered
    // sets derived from it; cannot fail.
    void Build();

    const int8_t* Set(int32_t set) const { return samples + set * waveSetSize; }

    int8_t samples[waveBankSize];
};

// A bank on the heap, generated.
std::unique_ptr<WaveBank> MakeWaveBank();
