/*
 * Binds a command's options to the fields of one MixerOptions. CLI11 keeps references to those
 * fields, so the object must outlive the parsing; an option left out leaves its field as the
 * caller set it.
 */
#include "tools/mixer_options.h"

#include <CLI/CLI.hpp>

#include "audio/mixer.h"
#include "audio/sound_driver.h"
#include "render/module_player.h"
#include "tools/option_parsing.h"

void AddMixerOptions(CLI::App& command, MixerOptions& options, int minRate, int maxRate) {
    command.add_option("--subsong", options.subsong, "sub-song, 0 = the main song")
        ->transform(IntegerIn(0, maxSubsong));
    command
        .add_option("--position", options.position,
                    "start at the first row of this position, as though the song began there")
        ->transform(IntegerIn(0, maxPosition));
    command.add_option("--rate", options.rate, "sample rate in Hz")
        ->transform(IntegerIn(minRate, maxRate));
    command.add_flag("--interpolate", options.interpolate,
                     "interpolate between samples instead of taking the nearest");
    // Both limits lie outside the range, so a gain equal to gainLimit is refused.
    command.add_option("--gain", options.gain, "mixer gain, above -256 and below 256")
        ->check(RealInside(-gainLimit, gainLimit));
}
