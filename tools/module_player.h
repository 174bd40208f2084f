// What info, trace and render share: a module file loaded into a Sequencer
// of its own, started at a sub-song, and the length of one pass of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "music/sequencer.h"

// Sub-song numbers an option takes (a module counts them in a byte).
constexpr int maxSubsong = 255;

// A Sequencer with `bytes` loaded, or ToolError naming the limit the loader
// found broken. `path` only labels the message. It reads `bank`, or a wave
// bank of its own when none is given.
std::unique_ptr<Sequencer> LoadSequencer(std::span<const uint8_t> bytes, const std::string& path,
                                         const WaveBank* bank = nullptr);

// StartSong, or ToolError when the sub-song does not exist.
void StartSubsong(Sequencer& sequencer, int subsong);

// Ticks from StartSong(subsong) until the song first comes back to a row it
// has already played (the end of the position list, or a jump back). Nothing
// when that takes longer than an hour (a song held on one row, for one).
// Plays the song on `sequencer`, so give it one that is not needed after.
std::optional<int64_t> PassTicks(Sequencer& sequencer, int subsong);

// "m:ss.cc" for a number of ticks at `tickMultiplier` ticks per frame.
std::string FormatDuration(int64_t ticks, int tickMultiplier);
