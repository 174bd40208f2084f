// What info, trace, render and play share: a module file (or song notation,
// compiled) loaded into a Sequencer of its own, started at a sub-song, and
// the length of one pass of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "music/sequencer.h"
#include "render/mix_settings.h"

// Sub-song numbers an option takes (a module counts them in a byte).
constexpr int maxSubsong = 255;
// Position numbers an option takes (a module counts them in 12 bits).
constexpr int maxPosition = 4095;

// The module a file holds: its bytes as they are when they start with the
// module signature; compiled from them when they are text, taken as song
// notation (whatever the file is called); else QuarnError "PATH: not a
// module". Notation errors read "PATH:LINE:COLUMN: ...".
std::vector<uint8_t> ReadModule(const std::string& path);
// The same for bytes read already.
std::vector<uint8_t> ModuleFromFile(std::vector<uint8_t> bytes, const std::string& path);
// Song notation compiled, errors labelled with `path` as above.
std::vector<uint8_t> CompileSong(std::span<const uint8_t> text, const std::string& path);

// A Sequencer with `bytes` loaded, playing the prebuilt wave bank, or
// QuarnError naming the limit the loader found broken. `path` only labels the
// message.
std::unique_ptr<Sequencer> LoadSequencer(std::span<const uint8_t> bytes, const std::string& path);

// StartSong, or QuarnError when the sub-song does not exist.
void StartSubsong(Sequencer& sequencer, int subsong);
// StartSubsong, then at the first row of mix.position when one is given
// (QuarnError when the song has no such position), as though the song
// started there: nothing of the positions before it sounds on.
void StartPlaying(Sequencer& sequencer, const MixerOptions& mix);

// Follows a started sequencer tick by tick to the end of its first pass:
// the first tick after which it is back on a row it has already played (the
// end of the position list, or a jump back).
class PassWatch {
  public:
    // Ticks a pass may take: an hour of frames.
    static int64_t TickLimit(const Sequencer& sequencer);

    // `fromPosition`: the song was started at a position of its own choosing
    // (StartPlaying), whose pass ends where the whole song's does: the rows
    // of the positions before it count as played.
    explicit PassWatch(const Sequencer& sequencer, bool fromPosition = false);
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
// The same from where `mix` starts the song (StartPlaying).
std::optional<int64_t> PassTicks(Sequencer& sequencer, const MixerOptions& mix);

// "m:ss.cc" for a number of ticks at `tickMultiplier` ticks per frame.
std::string FormatDuration(int64_t ticks, int tickMultiplier);
