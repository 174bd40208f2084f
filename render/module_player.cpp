/*
 * Turns a file's bytes into a loaded Sequencer, starts it and measures one pass of the song. Text
 * is compiled to module bytes first, so both kinds of input take the same path through
 * LoadSequencer. A sequencer has to be started before a PassWatch is built on it, because the
 * watch takes the current row as the first one played. Bad input ends in a QuarnError.
 */
#include "render/module_player.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string_view>

#include "io/error.h"
#include "io/whole_file.h"
#include "music/authoring/module_file.h"
#include "music/authoring/song_notation.h"
#include "music/module.h"
#include "render/prebuilt_wave_bank.h"

namespace {

// Tabs, line ends and every byte from the space up (UTF-8 among them): what
// a text editor saves. A module holds zeros and small numbers.
bool IsText(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes)
        if (byte < ' ' && byte != '\t' && byte != '\n' && byte != '\r') return false;
    // Empty input does not count as text, so an empty file is reported as not a module instead of
    // being compiled.
    return !bytes.empty();
}

}  // namespace

std::vector<uint8_t> ReadModule(const std::string& path) {
    return ModuleFromFile(ReadWholeFile(path), path);
}

std::vector<uint8_t> ModuleFromFile(std::vector<uint8_t> bytes, const std::string& path) {
    // The signature decides first; only bytes without it are tested for being text.
    if (HasModuleSignature(bytes)) return bytes;
    if (!IsText(bytes)) throw QuarnError(path + ": not a module");
    return CompileSong(bytes, path);
}

std::vector<uint8_t> CompileSong(std::span<const uint8_t> text, const std::string& path) {
    try {
        return Serialize(ReadSongNotation(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size())));
    } catch (const NotationError& e) {
        // No space after the colon, as the notation message itself begins with LINE:COLUMN.
        throw QuarnError(path + ":" + e.what());
    } catch (const QuarnError& e) {
        throw QuarnError(path + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw QuarnError(path + ": too large to compile in the memory this process may use");
    }
}

std::unique_ptr<Sequencer> LoadSequencer(std::span<const uint8_t> bytes, const std::string& path) {
    // The loader says only yes or no; decoding once more names the reason.
    Module probe;
    // The probe serves only to find the broken limit and is then dropped; the sequencer decodes
    // the bytes again for itself.
    const ModuleLimit limit = DecodeModule(bytes, probe);
    if (limit == ModuleLimit::Magic) throw QuarnError(path + ": not a module");
    if (limit != ModuleLimit::None) {
        throw QuarnError(path + ": refused, limit '" + ModuleLimitName(limit) + "' broken (" +
                         ModuleLimitRule(limit) + ")");
    }
    auto sequencer = std::make_unique<Sequencer>();
    sequencer->AttachWaveBank(&prebuiltWaveBank);
    if (!sequencer->LoadModule(bytes.data(), static_cast<int32_t>(bytes.size()))) {
        throw QuarnError(path + ": refused by the loader");
    }
    return sequencer;
}

void StartSubsong(Sequencer& sequencer, int subsong) {
    if (!sequencer.StartSong(subsong)) {
        throw QuarnError("sub-song " + std::to_string(subsong) +
                         " does not exist (the module has " +
                         std::to_string(sequencer.module.subsongCount) + ")");
    }
}

void StartPlaying(Sequencer& sequencer, const MixerOptions& mix) {
    StartSubsong(sequencer, mix.subsong);
    if (mix.position < 0) return;
    if (mix.position >= sequencer.module.positionCount) {
        throw QuarnError("position " + std::to_string(mix.position) +
                         " does not exist (the song has " +
                         std::to_string(sequencer.module.positionCount) + ", from 0)");
    }
    // Set after StartSubsong so that it replaces the sub-song's own starting position. The range
    // check above keeps it below positionCount.
    sequencer.position = mix.position;
}

int64_t PassWatch::TickLimit(const Sequencer& sequencer) {
    // Seconds times frames per second times ticks per frame, in 64 bits from the first factor on.
    return int64_t{3600} * audioFramesPerSecond * sequencer.module.tickMultiplier;
}

// The initializers depend on the order of the members: played_ is sized with trackLength_, and
// Index uses trackLength_ too.
PassWatch::PassWatch(const Sequencer& sequencer, bool fromPosition)
    : trackLength_(sequencer.module.trackLength),
      played_(static_cast<size_t>(sequencer.module.positionCount) * trackLength_),
      current_(Index(sequencer)) {
    // With 64 rows to a track and a start at position 2, row 0, current_ is 128 and entries 0 to
    // 127 count as played. Without fromPosition nothing is filled.
    std::fill_n(played_.begin(), fromPosition ? current_ : 0, true);
    played_[current_] = true;
}

size_t PassWatch::Index(const Sequencer& sequencer) const {
    // Numbers the rows through the whole position list: position 3, row 5 at 64 rows gives 197.
    return static_cast<size_t>(sequencer.position) * trackLength_ + sequencer.row;
}

bool PassWatch::Ended(const Sequencer& sequencer) {
    const size_t now = Index(sequencer);
    // A row usually lasts several ticks, and staying on it must not count as coming back. A row
    // that jumps to itself looks the same, so a song held there never ends its pass, and the
    // caller needs a tick limit.
    if (now == current_) return false;
    current_ = now;
    // The bounds test comes first because it guards the lookup; an index past the list also ends
    // the pass.
    if (current_ >= played_.size() || played_[current_]) return true;
    played_[current_] = true;
    return false;
}

std::optional<int64_t> PassTicks(Sequencer& sequencer, int subsong) {
    return PassTicks(sequencer, MixerOptions{.subsong = subsong});
}

std::optional<int64_t> PassTicks(Sequencer& sequencer, const MixerOptions& mix) {
    StartPlaying(sequencer, mix);
    const int64_t limit = PassWatch::TickLimit(sequencer);
    PassWatch watch(sequencer, mix.position >= 0);
    for (int64_t tick = 1; tick <= limit; ++tick) {
        sequencer.Tick();
        // Counting starts at 1, so the result includes the tick that led back to a played row.
        if (watch.Ended(sequencer)) return tick;
    }
    return std::nullopt;
}

std::string FormatDuration(int64_t ticks, int tickMultiplier) {
    // 100 / audioFramesPerSecond is an integer division, so the result is exact only for frame
    // rates that divide 100. 7525 hundredths print as 1:15.25: 7525 / 6000 is 1, 75 % 60 is 15,
    // and 25 remain.
    const int64_t hundredths = ticks * (100 / audioFramesPerSecond) / tickMultiplier;
    char text[32];
    std::snprintf(
        text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
        static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
    return text;
}
