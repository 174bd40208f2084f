/*
 * Loads a module's bytes into a Sequencer, starts one of its sub-songs and measures a pass by
 * playing it tick by tick. LoadSequencer leaves the choice of sub-song to StartSubsong, which
 * PassTicks calls itself. Refusals leave as ToolError.
 */
#include "tools/module_player.h"

#include <cstdio>
#include <vector>

#include "music/module.h"
#include "tools/tool_common.h"

std::unique_ptr<Sequencer> LoadSequencer(std::span<const uint8_t> bytes, const std::string& path,
                                         const WaveBank* bank) {
    // The loader says only yes or no; decoding once more names the reason.
    Module probe;
    const ModuleLimit limit = DecodeModule(bytes, probe);
    if (limit != ModuleLimit::None) {
        throw ToolError(path + ": refused, limit '" + ModuleLimitName(limit) + "' broken (" +
                        ModuleLimitRule(limit) + ")");
    }
    auto sequencer = std::make_unique<Sequencer>();
    sequencer->AttachWaveBank(bank);
    if (sequencer->waveBank == nullptr) throw ToolError("no memory for the wave bank");
    if (!sequencer->LoadModule(bytes.data(), static_cast<int32_t>(bytes.size()))) {
        throw ToolError(path + ": refused by the loader");
    }
    return sequencer;
}

void StartSubsong(Sequencer& sequencer, int subsong) {
    if (!sequencer.StartSong(subsong)) {
        throw ToolError("sub-song " + std::to_string(subsong) + " does not exist (the module has " +
                        std::to_string(sequencer.module.subsongCount) + ")");
    }
}

std::optional<int64_t> PassTicks(Sequencer& sequencer, int subsong) {
    StartSubsong(sequencer, subsong);
    const int64_t limit = int64_t{3600} * audioFramesPerSecond * sequencer.module.tickMultiplier;
    const int32_t trackLength = sequencer.module.trackLength;
    // One flag for each row of each position: with 64 rows to a track, position 2, row 5 is entry
    // 2 * 64 + 5 = 133.
    std::vector<bool> played(static_cast<size_t>(sequencer.module.positionCount) * trackLength);
    auto index = [&] {
        return static_cast<size_t>(sequencer.position) * trackLength + sequencer.row;
    };
    played[index()] = true;
    size_t current = index();
    for (int64_t tick = 1; tick <= limit; ++tick) {
        sequencer.Tick();
        // Ticks that stay on the same row are no return to it, so a row jumping to itself runs
        // into the limit.
        if (index() == current) continue;
        current = index();
        // An entry past the table also ends the pass; testing that first keeps the lookup in
        // bounds.
        if (current >= played.size() || played[current]) return tick;
        played[current] = true;
    }
    return std::nullopt;
}

std::string FormatDuration(int64_t ticks, int tickMultiplier) {
    // 12345 hundredths give 2 minutes, 123 % 60 = 3 seconds and 45: "2:03.45".
    const int64_t hundredths = ticks * (100 / audioFramesPerSecond) / tickMultiplier;
    char text[32];
    std::snprintf(
        text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
        static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
    return text;
}
