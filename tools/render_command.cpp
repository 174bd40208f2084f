// quarn-tool render: a module played through the sound driver into a 16-bit
// mono WAV file, block by block exactly as the intro streams it.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/offline_driver.h"
#include "audio/sample_conversion.h"
#include "tools/commands.h"
#include "tools/module_player.h"
#include "art/whole_file.h"
#include "tools/tool_common.h"

namespace {

constexpr int32_t framesPerBlock = 2;  // as the intro opens its device
constexpr int32_t blocksPerSecond = audioFramesPerSecond / framesPerBlock;

struct RenderOptions {
    std::string path;
    std::string output;
    double seconds = 0;
    int64_t blocks = 0;
    int subsong = 0;
    int rate = 44100;
    bool interpolate = false;
    float gain = 1.0f;
};

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> WavHeader(uint32_t rate, uint32_t dataBytes) {
    std::vector<uint8_t> h;
    auto tag = [&](const char* text) { h.insert(h.end(), text, text + 4); };
    tag("RIFF");
    PutLe(h, 36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    PutLe(h, 16, 4);
    PutLe(h, 1, 2);  // PCM
    PutLe(h, 1, 2);  // mono
    PutLe(h, rate, 4);
    PutLe(h, rate * 2, 4);  // bytes per second
    PutLe(h, 2, 2);         // bytes per frame
    PutLe(h, 16, 2);
    tag("data");
    PutLe(h, dataBytes, 4);
    return h;
}

// A WAV file counts its data in 32 bits.
constexpr int64_t maxDataBytes = 0xFFFFFFFFll - 36;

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
    const auto ticks = PassTicks(*probe, o.subsong);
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
    StartSubsong(*sequencer, o.subsong);

    OfflineDriver driver;
    if (!driver.OpenMixer(o.rate, 16, framesPerBlock, o.gain)) {
        throw ToolError("the mixer refuses rate " + std::to_string(o.rate) + " or gain " +
                        std::to_string(o.gain));
    }
    driver.SetIntParam(InterpolateParam, o.interpolate ? 1 : 0);
    driver.PlayModule(sequencer.get());

    const int64_t blockBytes = int64_t{driver.BlockEntries()} * 2;
    if (blocks > maxDataBytes / blockBytes)
        throw ToolError("the render would not fit in a WAV file (4 GiB)");
    const int64_t dataBytes = blocks * blockBytes;
    std::ofstream out(o.output, std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError("cannot create " + o.output);
    const auto header = WavHeader(static_cast<uint32_t>(o.rate), static_cast<uint32_t>(dataBytes));
    out.write(reinterpret_cast<const char*>(header.data()),
              static_cast<std::streamsize>(header.size()));

    // Blocks are converted into a buffer of many and written together: one
    // write per block costs more in system calls than the mixing.
    const int64_t blocksPerWrite = std::max<int64_t>(1, writeBytes / blockBytes);
    std::vector<uint8_t> samples(
        static_cast<size_t>(std::min(blocks, blocksPerWrite) * blockBytes));
    const Progress progress("rendering", blocks, blocksPerSecond, 10 * blocksPerSecond);
    size_t filled = 0;
    for (int64_t b = 1; b <= blocks; ++b) {
        driver.RenderBlock();
        filled += ConvertMixBuffer(driver.MixBlock(), 16, std::span(samples).subspan(filled)) * 2;
        if (filled == samples.size() || b == blocks) {
            out.write(reinterpret_cast<const char*>(samples.data()),
                      static_cast<std::streamsize>(filled));
            filled = 0;
        }
        progress.Update(b);
    }
    driver.Halt();
    driver.Close();
    if (!out.flush()) throw ToolError("cannot write " + o.output);
}

}  // namespace

void AddRenderCommand(CLI::App& app) {
    auto* command = app.add_subcommand("render", "Render a module to a 16-bit mono WAV file");
    command->footer(
        "The samples are consecutive blocks of 2 frames of 1/50 s, each mixed and converted\n"
        "as the intro's wave-out driver does. The default length is one pass of the song.");
    auto o = std::make_shared<RenderOptions>();
    command->add_option("MODULE", o->path, "module file")->required();
    command->add_option("-o,--output", o->output, "WAV file to write")->required();
    auto* seconds =
        command
            ->add_option("--seconds", o->seconds, "length in seconds (rounded up to whole blocks)")
            ->check(CLI::PositiveNumber);
    command->add_option("--blocks", o->blocks, "length in blocks of 2 frames")
        ->check(CLI::PositiveNumber)
        ->excludes(seconds);
    command->add_option("--subsong", o->subsong, "sub-song, 0 = the main song")
        ->check(CLI::NonNegativeNumber);
    command->add_option("--rate", o->rate, "sample rate in Hz")
        ->check(CLI::Range(static_cast<int>(minSampleRate), static_cast<int>(maxSampleRate)));
    command->add_flag("--interpolate", o->interpolate,
                      "interpolate between samples instead of taking the nearest");
    command->add_option("--gain", o->gain, "mixer gain")->check(CLI::Range(-gainLimit, gainLimit));
    command->callback([o] { Render(*o); });
}
