// The options render and play share: which song, and how it is mixed.
#pragma once

#include "render/mix_settings.h"

namespace CLI {
class App;
}

void AddMixerOptions(CLI::App& command, MixerOptions& options);
