// The options render and play share: which song, and how it is mixed.
#pragma once

namespace CLI {
class App;
}

struct MixerOptions {
    int subsong = 0;
    int rate = 44100;
    bool interpolate = false;
    float gain = 1.0f;
};

void AddMixerOptions(CLI::App& command, MixerOptions& options);
