// The options render and play share: which song, and how it is mixed.
#pragma once

#include "render/mix_settings.h"

namespace CLI {
class App;
}

// `--rate` in [minRate, maxRate]: render takes every rate the mixer does,
// play those of the wave-out device.
void AddMixerOptions(CLI::App& command, MixerOptions& options, int minRate, int maxRate);
