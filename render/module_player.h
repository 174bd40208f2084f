// What info, trace and render share: a module file loaded into a Sequencer
// of its own, started at a sub-song, and the length of one pass of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "music/sequencer.h"

// Sub-song numbers an option takes (a module counts them in a byte).
constexpr int maxSubsong = 255;

// A Sequencer with `bytes` loaded, playing the prebuilt wave bank, or
// QuarnError naming the limit the loader found broken. `path` only labels the
// message.
std::unique_ptr<Sequencer> LoadSequencer(std::span<const uint8_t> bytes, const std::string& path);

// StartSong, or QuarnError when the sub-song does not exist.
void StartSubsong(Sequencer& sequencer, int subsong);

// Follows a started sequencer tick by tick to the end of its first pass:
// the first tick after which it is back on a row it has already played (the
// end of the position list, or a jump back).
class PassWatch {
  public:
    // Ticks a pass may take: an hour of frames.
    static int64_t TickLimit(const Sequencer& sequencer);

    explicit PassWatch(const Sequencer& sequencer);
    // Call after every tick; true at the tick that ends the pass.
    bool Ended(const Sequencer& sequencer);

  private:
    size_t Index(const Sequencer& sequencer) const;

    int32_t trackLength_;
    std::vector<bool> played_;
    size_t current_;
};

// Ticks from StartSong(subsong) until the song first comes back to a row it
// has already played (the end of the position list, or a jump back). Nothing
// when that takes longer than an hour (a song held on one row, for one).
// Plays the song on `sequencer`, so give it one that is not needed after.
std::optional<int64_t> PassTicks(Sequencer& sequencer, int subsong);

// "m:ss.cc" for a number of ticks at `tickMultiplier` ticks per frame.
std::string FormatDuration(int64_t ticks, int tickMultiplier);
