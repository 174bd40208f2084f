// quarn-tool trace: the sequencer's outputs tick by tick, one JSON line each,
// for composers and for regression comparisons.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "tools/commands.h"
#include "render/module_player.h"
#include "tools/option_parsing.h"
#include "io/whole_file.h"
#include "io/checksum.h"
#include "tools/tool_common.h"

namespace {

struct TraceOptions {
    std::string path;
    int64_t ticks = 0;
    int subsong = 0;
};

// Writes one complete JSON object per line. Each waveform is reduced to a CRC-32 of its buffer's
// bytes, which keeps lines short while a changed wave still shows up when two traces are compared.
void PrintTick(int64_t tick, const Sequencer& s) {
    std::printf("{\"tick\":%lld,\"position\":%d,\"row\":%d,\"channels\":[",
                static_cast<long long>(tick), s.position, s.row);
    for (int c = 0; c < 4; ++c) {
        const Channel& ch = s.channels[c];
        const auto* wave = reinterpret_cast<const uint8_t*>(ch.waveBuffer);
        std::printf("%s{\"volume\":%d,\"period\":%d,\"wave\":\"%08lx\"}", c ? "," : "",
                    ch.outVolume, ch.outPeriod,
                    static_cast<unsigned long>(Crc32({wave, sizeof ch.waveBuffer})));
    }
    std::printf("]}\n");
}

}  // namespace

void AddTraceCommand(CLI::App& app) {
    auto* command = app.add_subcommand(
        "trace", "Run sequencer ticks and print each tick's channel outputs as JSON lines");
    // The callback runs during parsing, after this function has returned, so the options live on
    // the heap and the lambda's copy of the pointer keeps them alive.
    auto options = std::make_shared<TraceOptions>();
    command->add_option("MODULE", options->path, "module file or song notation")->required();
    command->add_option("--ticks", options->ticks, "number of ticks")
        ->required()
        ->transform(IntegerIn(0, INT64_MAX));
    command->add_option("--subsong", options->subsong, "sub-song, 0 = the main song")
        ->transform(IntegerIn(0, maxSubsong));
    command->callback([options] {
        const auto bytes = ReadModule(options->path);
        const auto sequencer = LoadSequencer(bytes, options->path);
        StartSubsong(*sequencer, options->subsong);
        // The sequencer advances before printing, so the line numbered 0 shows the state after the
        // first tick; with 0 ticks nothing is printed.
        for (int64_t tick = 0; tick < options->ticks; ++tick) {
            sequencer->Tick();
            PrintTick(tick, *sequencer);
            // Ends a long trace early once output fails, for example on a full disk.
            if (std::ferror(stdout)) break;
        }
        // Flushing forces out buffered lines so that a late write error is seen here; ferror also
        // catches one from inside the loop.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            throw QuarnError("cannot write the trace");
    });
}
