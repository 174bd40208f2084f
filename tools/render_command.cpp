// quarn-tool render: a module played through the sound driver into a 16-bit
// mono WAV file, block by block exactly as the intro streams it.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/offline_driver.h"
#include "audio/sample_conversion.h"
#include "art/whole_file.h"
#include "tools/commands.h"
#include "tools/mixer_options.h"
#include "tools/module_player.h"
#include "tools/option_parsing.h"
#include "tools/tool_common.h"
#include "tools/wav_writer.h"

namespace {

constexpr int32_t framesPerBlock = 2;  // as the intro opens its device
constexpr int32_t blocksPerSecond = audioFramesPerSecond / framesPerBlock;

struct RenderOptions {
    std::string path;
    std::string output;
    double seconds = 0;
    int64_t blocks = 0;
    MixerOptions mix;
};

constexpr auto maxDataBytes = static_cast<int64_t>(WavWriter::maxSamples * 2);

// The longest render asked for: a day (a WAV file holds less at most rates).
constexpr int64_t maxSeconds = 86400;

// Samples are written in pieces of about this size.
constexpr int64_t writeBytes = 256 * 1024;

// Blocks to render: as asked, or one pass of the song, played on a probe
// that shares `bank`.
int64_t BlockCount(const RenderOptions& o, std::span<const uint8_t> bytes, const WaveBank* bank) {
    if (o.blocks > 0) return o.blocks;
    if (o.seconds > 0) {
        const double blocks = std::ceil(o.seconds * blocksPerSecond);
        return blocks < static_cast<double>(maxDataBytes) ? static_cast<int64_t>(blocks)
                                                          : maxDataBytes;
    }
    const auto probe = LoadSequencer(bytes, o.path, bank);
    const auto ticks = PassTicks(*probe, o.mix.subsong);
    if (!ticks)
        throw ToolError(o.path +
                        ": the song does not come back within an hour; give --seconds or --blocks");
    const int64_t ticksPerBlock = int64_t{framesPerBlock} * probe->module.tickMultiplier;
    return (*ticks + ticksPerBlock - 1) / ticksPerBlock;
}

void Render(const RenderOptions& o) {
    const auto bytes = ReadWholeFile(o.path);
    const auto sequencer = LoadSequencer(bytes, o.path);
    const int64_t blocks = BlockCount(o, bytes, sequencer->waveBank);
    StartSubsong(*sequencer, o.mix.subsong);

    OfflineDriver driver;
    if (!driver.OpenMixer(o.mix.rate, 16, framesPerBlock, o.mix.gain)) {
        throw ToolError("the mixer refuses rate " + std::to_string(o.mix.rate) + " or gain " +
                        std::to_string(o.mix.gain));
    }
    driver.SetIntParam(InterpolateParam, o.mix.interpolate ? 1 : 0);
    driver.PlayModule(sequencer.get());

    const int64_t blockBytes = int64_t{driver.BlockEntries()} * 2;
    if (blocks > maxDataBytes / blockBytes)
        throw ToolError("the render would not fit in a WAV file (4 GiB)");
    WavWriter out(o.output, static_cast<uint32_t>(o.mix.rate),
                  static_cast<uint64_t>(blocks * driver.BlockEntries()));

    // Blocks are converted into a buffer of many and written together: one
    // write per block costs more in system calls than the mixing.
    const int64_t blocksPerWrite = std::max<int64_t>(1, writeBytes / blockBytes);
    std::vector<uint8_t> samples(
        static_cast<size_t>(std::min(blocks, blocksPerWrite) * blockBytes));
    const Progress progress("rendering", blocks, blocksPerSecond, 10 * blocksPerSecond);
    int64_t clipped = 0;
    size_t filled = 0;
    for (int64_t b = 1; b <= blocks; ++b) {
        driver.RenderBlock();
        const Converted16 converted =
            ConvertTo16(driver.MixBlock(), std::span(samples).subspan(filled));
        clipped += static_cast<int64_t>(converted.clipped);
        filled += converted.samples * 2;
        if (filled == samples.size() || b == blocks) {
            out.Write(std::span<const uint8_t>(samples).first(filled));
            filled = 0;
        }
        progress.Update(b);
    }
    driver.Halt();
    driver.Close();
    out.Finish();
    if (clipped > 0) {
        std::fprintf(stderr, "quarn-tool: gain %g clips %lld samples\n", o.mix.gain,
                     static_cast<long long>(clipped));
    }
}

}  // namespace

void AddRenderCommand(CLI::App& app) {
    auto* command = app.add_subcommand("render", "Render a module to a 16-bit mono WAV file");
    command->footer(
        "The samples are consecutive blocks of 2 frames of 1/50 s, each mixed and converted\n"
        "as the intro's wave-out driver does. The default length is one pass of the song.");
    auto o = std::make_shared<RenderOptions>();
    command->add_option("MODULE", o->path, "module file")->required();
    command->add_option("-o,--output", o->output, "WAV file to write (- for stdout)")->required();
    auto* seconds =
        command
            ->add_option("--seconds", o->seconds, "length in seconds (rounded up to whole blocks)")
            ->check(RealIn(0, maxSeconds))
            ->check(CLI::PositiveNumber);
    command->add_option("--blocks", o->blocks, "length in blocks of 2 frames")
        ->check(IntegerIn(1, maxSeconds * blocksPerSecond))
        ->excludes(seconds);
    AddMixerOptions(*command, o->mix);
    command->callback([o] { Render(*o); });
}
