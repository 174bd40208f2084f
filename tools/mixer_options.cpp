#include "tools/mixer_options.h"

#include <CLI/CLI.hpp>

#include "audio/sound_driver.h"

void AddMixerOptions(CLI::App& command, MixerOptions& options) {
    command.add_option("--subsong", options.subsong, "sub-song, 0 = the main song")
        ->check(CLI::NonNegativeNumber);
    command.add_option("--rate", options.rate, "sample rate in Hz")
        ->check(CLI::Range(static_cast<int>(kMinSampleRate), static_cast<int>(kMaxSampleRate)));
    command.add_flag("--interpolate", options.interpolate,
                     "interpolate between samples instead of taking the nearest");
    command.add_option("--gain", options.gain, "mixer gain")
        ->check(CLI::Range(-kGainLimit, kGainLimit));
}
