// How render and play mix a module: which song, at which rate, with or
// without interpolation, at which gain.
#pragma once

struct MixerOptions {
    int subsong = 0;
    int rate = 44100;
    bool interpolate = false;
    float gain = 1.0f;
};
