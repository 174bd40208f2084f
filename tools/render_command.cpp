// quarn-tool render: a module played through the sound driver into a 16-bit
// mono WAV file, block by block exactly as the intro streams it.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/offline_driver.h"
#include "audio/sound_driver.h"
#include "audio/sample_conversion.h"
#include "io/whole_file.h"
#include "tools/commands.h"
#include "tools/mixer_options.h"
#include "render/module_player.h"
#include "tools/option_parsing.h"
#include "render/parallel_render.h"
#include "tools/tool_common.h"
#include "capture/interruption.h"
#include "capture/video/video_writer.h"
#include "encode/wav_writer.h"

namespace {

constexpr int32_t blocksPerSecond = audioFramesPerSecond / renderFramesPerBlock;

struct RenderOptions {
    std::string path;
    std::string output;
    std::string seconds;
    int64_t blocks = 0;
    MixerOptions mix;
    std::string gainText;  // as given, for the clip message
};

constexpr auto maxDataBytes = static_cast<int64_t>(WavWriter::maxSamples * 2);

// The longest render asked for: a day (a WAV file holds less at most rates).
constexpr int64_t maxSeconds = 86400;

// Samples are written in pieces of about this size.
constexpr int64_t writeBytes = 256 * 1024;

// Blocks asked for, or 0 for one pass of the song: --seconds is rounded up
// to whole blocks, in exact arithmetic on the decimal it writes.
int64_t BlocksAsked(const RenderOptions& o) {
    if (o.blocks > 0) return o.blocks;
    if (o.seconds.empty()) return 0;
    const Fraction seconds = ParseDecimal("--seconds", o.seconds, maxSeconds);
    const auto scaled = static_cast<__int128>(seconds.numerator) * blocksPerSecond;
    const auto blocks =
        static_cast<int64_t>((scaled + seconds.denominator - 1) / seconds.denominator);
    if (blocks == 0) throw CLI::ValidationError("--seconds", "'" + o.seconds + "' is not a length");
    return blocks;
}

// The sound formats by extension (in any case); none, as for "-" or
// /dev/null, is WAV. The encoded ones come from the video plugin, so that a
// WAV render loads none of FFmpeg's libraries.
struct SoundFormat {
    const char* extension;
    std::optional<VideoContainer> container;  // none: WAV
};
constexpr SoundFormat soundFormats[] = {{"wav", std::nullopt},
                                        {"flac", VideoContainer::flac},
                                        {"opus", VideoContainer::ogg},
                                        {"ogg", VideoContainer::ogg},
                                        {"mp3", VideoContainer::mp3}};

std::optional<VideoContainer> ContainerFor(const std::string& output) {
    const std::string name = std::filesystem::path(output).filename().string();
    const size_t dot = name.rfind('.');
    if (output == "-" || dot == std::string::npos || dot == 0) return std::nullopt;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const SoundFormat& format : soundFormats)
        if (extension == format.extension) return format.container;
    throw CLI::ValidationError(
        "-o", "unknown sound format ." + name.substr(dot + 1) + " (wav, flac, opus, ogg, mp3)");
}

// Where the samples go: a WAV file, or one the video plugin encodes.
class SoundFile {
  public:
    virtual ~SoundFile() = default;
    virtual void Write(std::span<const uint8_t> littleEndianSamples) = 0;
    virtual void Finish() = 0;
};

class WavFile final : public SoundFile {
  public:
    WavFile(const std::string& path, uint32_t rate, uint64_t samples) : wav_(path, rate, samples) {}
    void Write(std::span<const uint8_t> samples) override { wav_.Write(samples); }
    void Finish() override { wav_.Finish(); }

  private:
    WavWriter wav_;
};

class EncodedFile final : public SoundFile {
  public:
    EncodedFile(const std::string& path, VideoContainer container, uint32_t rate) {
        CaptureFormat format;
        format.sampleRate = rate;
        writer_ = OpenVideoWriter(path, container, "", format);
    }
    void Write(std::span<const uint8_t> samples) override {
        static_assert(std::endian::native == std::endian::little, "samples are taken as stored");
        if (samples.empty()) return;
        buffer_.resize(samples.size() / 2);
        if (buffer_.empty()) return;  // a flush with nothing gathered
        std::memcpy(buffer_.data(), samples.data(), buffer_.size() * 2);
        writer_->WriteSound(buffer_);
    }
    void Finish() override { writer_->Finish(); }

  private:
    std::unique_ptr<CaptureWriter> writer_;
    std::vector<int16_t> buffer_;
};

std::unique_ptr<SoundFile> OpenSoundFile(const RenderOptions& o, uint64_t samples) {
    const auto rate = static_cast<uint32_t>(o.mix.rate);
    if (const auto container = ContainerFor(o.output))
        return std::make_unique<EncodedFile>(o.output, *container, rate);
    return std::make_unique<WavFile>(o.output, rate, samples);
}

// Blocks to render: as asked, or one pass of the song, as render's threads
// played it or else on a probe.
int64_t BlockCount(const RenderOptions& o, std::span<const uint8_t> bytes, SegmentMix& segments) {
    if (const int64_t asked = BlocksAsked(o)) return asked;
    if (const auto played = segments.PassBlocks()) return *played;
    const auto probe = LoadSequencer(bytes, o.path);
    const auto ticks = PassTicks(*probe, o.mix);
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
    if (o.blocks > 0 || !o.seconds.empty() || !Seekable(o.output) || isatty(STDERR_FILENO))
        return false;
    const int64_t blockBytes =
        int64_t{o.mix.rate} * renderFramesPerBlock / audioFramesPerSecond * 2;
    return int64_t{3600} * blocksPerSecond * blockBytes <= maxDataBytes;
}

// Blocks converted into a buffer of many and written together: one write
// per block costs more in system calls than the mixing. The buffer is made
// on the first such block; the threads convert into slots of their own.
class BlockWriter {
  public:
    BlockWriter(SoundFile& out, int64_t blockBytes, int64_t blocks)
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
    SoundFile& out_;
    size_t capacity_;
    std::vector<uint8_t> samples_;
    size_t filled_ = 0;
    int64_t clipped_ = 0;
};

// Thrown from the mixing on a signal, to stop at that block.
struct Stopped {};

void Render(const RenderOptions& o) {
    ContainerFor(o.output);  // a usage error before any work
    const auto bytes = ReadModule(o.path);
    const auto sequencer = LoadSequencer(bytes, o.path);
    const bool asItPlays = RendersPassAsItPlays(o);
    StartPlaying(*sequencer, o.mix);
    OfflineDriver driver;
    OpenDriver(driver, o.mix, *sequencer);

    // The threads mix while a pass is counted for the header.
    const RenderJob job{bytes, o.path, o.mix, BlocksAsked(o)};
    SegmentMix segments(job, driver.BlockEntries());
    const int64_t blocks = asItPlays ? 0 : BlockCount(o, bytes, segments);

    const int64_t blockBytes = int64_t{driver.BlockEntries()} * 2;
    if (blocks > maxDataBytes / blockBytes)
        throw QuarnError("the render would not fit in a WAV file (4 GiB)");
    const auto out = OpenSoundFile(o, static_cast<uint64_t>(blocks * driver.BlockEntries()));
    BlockWriter writer(*out, blockBytes, asItPlays ? maxDataBytes : blocks);
    const Progress progress("rendering", blocks, blocksPerSecond, 10 * blocksPerSecond);
    WatchForInterruption();
    int64_t done = 0;
    const auto advance = [&](int64_t blocks) {
        for (const int64_t end = done + blocks; done < end;) progress.Update(++done);
    };
    if (segments.Started()) {
        for (auto converted = segments.Next(); converted.blocks > 0 && Interruption() == 0;
             converted = segments.Next()) {
            writer.Add(converted);
            advance(converted.blocks);
        }
    } else {
        try {
            MixBlocks(
                job, driver, [](int64_t) { return true; },
                [&](std::span<const int32_t> block) {
                    if (Interruption() != 0) throw Stopped{};
                    writer.Add(block);
                    advance(1);
                });
        } catch (const Stopped&) {}
    }
    writer.Flush();
    driver.Halt();
    driver.Close();
    out->Finish();
    if (writer.Clipped() > 0) {
        std::fprintf(stderr, "quarn-tool: gain %s clips %lld samples\n", o.gainText.c_str(),
                     static_cast<long long>(writer.Clipped()));
    }
    if (Interruption() != 0) {
        const int64_t seconds = done / blocksPerSecond;
        char length[32];
        std::snprintf(length, sizeof length, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
        ExitInterrupted(std::to_string(done) + " blocks (" + length + ")");
    }
}

}  // namespace

void AddRenderCommand(CLI::App& app) {
    auto* command = app.add_subcommand("render", "Render a module to a sound file");
    command->footer(
        "The samples are consecutive blocks of 2 frames of 1/50 s, each mixed and converted\n"
        "as the intro's wave-out driver does. The default length is one pass of the song.\n"
        "Formats by -o's extension, in any case: .wav (16-bit mono PCM; also without an\n"
        "extension and for -), .flac (the same samples, lossless), .opus or .ogg (Opus),\n"
        ".mp3, the last three through FFmpeg's libraries.\n"
        "Ctrl-C, SIGTERM or SIGHUP stop at the next block and complete the file with what\n"
        "was rendered: exit 130, 143 or 129.");
    auto o = std::make_shared<RenderOptions>();
    command->add_option("MODULE", o->path, "module file or song notation")->required();
    command->add_option("-o,--output", o->output, "sound file to write (- for WAV to stdout)")
        ->required();
    auto* seconds = command->add_option(
        "--seconds", o->seconds, "length in seconds, a decimal (rounded up to whole blocks)");
    command->add_option("--blocks", o->blocks, "length in blocks of 2 frames")
        ->transform(IntegerIn(1, maxSeconds * blocksPerSecond))
        ->excludes(seconds);
    AddMixerOptions(*command, o->mix, minSampleRate, maxSampleRate);
    o->gainText = "1";
    command->get_option("--gain")->each([o](const std::string& text) { o->gainText = text; });
    command->callback([o] { Render(*o); });
}
