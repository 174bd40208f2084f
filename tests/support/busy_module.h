#pragma once
// A module that keeps all four channels sounding: a note on every row of
// every channel, one waveform per channel (triangle, sawtooth, square,
// noise), vibrato and square and filter modulation on, so volumes, periods
// and waveforms change all the time. Used by the audio tests and benchmarks.

#include <cstdint>

#include "music/authoring/module_file.h"

inline ModuleFile BusyModule(int32_t tickMultiplier) {
    ModuleFile file{.tickMultiplier = tickMultiplier,
                    .trackLength = 8,
                    .positions = {{.track = {1, 2, 3, 4}},
                                  {.track = {2, 3, 4, 1}, .transpose = {0, 5, -3, 12}}}};
    file.tracks.resize(5);
    for (int t = 1; t <= 4; ++t) {
        for (int r = 0; r < 8; ++r) {
            file.tracks[size_t(t)].push_back({.note = 6 + (t * 7 + r * 5) % 48, .instrument = t});
        }
        ModuleFile::Instrument instrument{.volume = 48 + 4 * t,
                                          .waveLength = t,
                                          .vibratoDelay = 2,
                                          .vibratoDepth = t,
                                          .vibratoSpeed = 3 * t};
        instrument.filterSpeed = 8 * t;
        instrument.squareSpeed = t;
        // Command 4 with 0x11 switches both modulations on.
        instrument.playlist = {{.waveform = t, .commands = {4, 0}, .params = {0x11, 0}},
                               {.note = 12}};
        file.instruments.push_back(instrument);
    }
    return file;
}
