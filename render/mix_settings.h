// How render and play mix a module: which song from where, at which rate,
// with or without interpolation, at which gain.
#pragma once

struct MixerOptions {
    int subsong = 0;
    int position = -1;  // start at the first row of this position; -1: where the sub-song does
    int rate = 44100;
    bool interpolate = false;
    float gain = 1.0f;
};
