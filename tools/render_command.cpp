// quarn-tool render: a module played through the sound driver into a 16-bit
// mono WAV file, block by block exactly as the intro streams it.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/offline_driver.h"
#include "audio/sample_conversion.h"
#include "io/whole_file.h"
#include "tools/commands.h"
#include "tools/mixer_options.h"
#include "render/module_player.h"
#include "tools/option_parsing.h"
#include "render/parallel_render.h"
#include "tools/tool_common.h"
#include "encode/wav_writer.h"

namespace {

constexpr int32_t blocksPerSecond = audioFramesPerSecond / renderFramesPerBlock;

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

// Blocks asked for, or 0 for one pass of the song.
int64_t BlocksAsked(const RenderOptions& o) {
    if (o.blocks > 0) return o.blocks;
    if (o.seconds <= 0) return 0;
    const double blocks = std::ceil(o.seconds * blocksPerSecond);
    return blocks < static_cast<double>(maxDataBytes) ? static_cast<int64_t>(blocks) : maxDataBytes;
}

// Blocks to render: as asked, or one pass of the song, played on a probe.
int64_t BlockCount(const RenderOptions& o, std::span<const uint8_t> bytes) {
    if (const int64_t asked = BlocksAsked(o)) return asked;
    const auto probe = LoadSequencer(bytes, o.path);
    const auto ticks = PassTicks(*probe, o.mix.subsong);
    if (!ticks) ThrowNoPassEnd(o.path);
    const int64_t ticksPerBlock = int64_t{renderFramesPerBlock} * probe->module.tickMultiplier;
    return (*ticks + ticksPerBlock - 1) / ticksPerBlock;
}

// A regular file, or one yet to be made: a WAV header there can be put
// right after the samples, unlike on stdout, a pipe or a device.
bool Seekable(const std::string& path) {
    if (path == "-") return false;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return status.type() == std::filesystem::file_type::not_found ||
           status.type() == std::filesystem::file_type::regular;
}

// A pass of the song can be rendered without counting it first when it goes
// to a seekable file (whose header is put right at the end), no progress line needs
// its length, and the longest pass, an hour, fits a WAV file, so that no
// limit can be found broken only after the render.
bool RendersPassAsItPlays(const RenderOptions& o) {
    if (o.blocks > 0 || o.seconds > 0 || !Seekable(o.output) || isatty(STDERR_FILENO)) return false;
    const int64_t blockBytes =
        int64_t{o.mix.rate} * renderFramesPerBlock / audioFramesPerSecond * 2;
    return int64_t{3600} * blocksPerSecond * blockBytes <= maxDataBytes;
}

// Blocks converted into a buffer of many and written together: one write
// per block costs more in system calls than the mixing. The buffer is made
// on the first such block; the threads convert into slots of their own.
class BlockWriter {
  public:
    BlockWriter(WavWriter& out, int64_t blockBytes, int64_t blocks)
        : out_(out),
          capacity_(static_cast<size_t>(
              std::min(blocks, std::max<int64_t>(1, writeBytes / blockBytes)) * blockBytes)) {}
    void Add(std::span<const int32_t> mix) {
        if (samples_.empty()) samples_.resize(capacity_);
        while (!mix.empty()) {
            const Converted16 converted = ConvertTo16(mix, std::span(samples_).subspan(filled_));
            clipped_ += static_cast<int64_t>(converted.clipped);
            filled_ += converted.samples * 2;
            mix = mix.subspan(converted.samples);
            if (filled_ == samples_.size()) Flush();
        }
    }
    // Samples converted elsewhere, written as they are.
    void Add(const ConvertedBlocks& converted) {
        Flush();
        out_.Write(converted.samples);
        clipped_ += converted.clipped;
    }
    void Flush() {
        out_.Write(std::span<const uint8_t>(samples_).first(filled_));
        filled_ = 0;
    }
    int64_t Clipped() const { return clipped_; }

  private:
    WavWriter& out_;
    size_t capacity_;
    std::vector<uint8_t> samples_;
    size_t filled_ = 0;
    int64_t clipped_ = 0;
};

void Render(const RenderOptions& o) {
    const auto bytes = ReadWholeFile(o.path);
    const auto sequencer = LoadSequencer(bytes, o.path);
    const bool asItPlays = RendersPassAsItPlays(o);
    StartSubsong(*sequencer, o.mix.subsong);
    OfflineDriver driver;
    OpenDriver(driver, o.mix, *sequencer);

    // The threads mix while a pass is counted for the header.
    const RenderJob job{bytes, o.path, o.mix, BlocksAsked(o)};
    SegmentMix segments(job, driver.BlockEntries());
    const int64_t blocks = asItPlays ? 0 : BlockCount(o, bytes);

    const int64_t blockBytes = int64_t{driver.BlockEntries()} * 2;
    if (blocks > maxDataBytes / blockBytes)
        throw QuarnError("the render would not fit in a WAV file (4 GiB)");
    WavWriter out(o.output, static_cast<uint32_t>(o.mix.rate),
                  static_cast<uint64_t>(blocks * driver.BlockEntries()));
    BlockWriter writer(out, blockBytes, asItPlays ? maxDataBytes : blocks);
    const Progress progress("rendering", blocks, blocksPerSecond, 10 * blocksPerSecond);
    int64_t done = 0;
    const auto advance = [&](int64_t blocks) {
        for (const int64_t end = done + blocks; done < end;) progress.Update(++done);
    };
    if (segments.Started()) {
        for (auto converted = segments.Next(); converted.blocks > 0; converted = segments.Next()) {
            writer.Add(converted);
            advance(converted.blocks);
        }
    } else {
        MixBlocks(
            job, driver, [](int64_t) { return true; },
            [&](std::span<const int32_t> block) {
                writer.Add(block);
                advance(1);
            });
    }
    writer.Flush();
    driver.Halt();
    driver.Close();
    out.Finish();
    if (writer.Clipped() > 0) {
        std::fprintf(stderr, "quarn-tool: gain %g clips %lld samples\n", o.mix.gain,
                     static_cast<long long>(writer.Clipped()));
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
