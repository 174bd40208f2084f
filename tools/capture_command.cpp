// quarn-tool capture: runs the intro itself on the headless host at a fixed
// frame rate of virtual time and streams its picture and sound to files as
// they are made, then ends it with Escape after N frames.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_device.h"
#include "platform/headless/headless_host.h"
#include "platform/win32/host.h"
#include "platform/win32/window.h"
#include "tools/commands.h"
#include "capture/frame_writers.h"
#include "tools/option_parsing.h"
#include "capture/sound_cut.h"
#include "capture/speed_progress.h"
#include "tools/tool_common.h"
#include "capture/video/video_writer.h"
#include "encode/wav_writer.h"

namespace {

struct CaptureOptions {
    uint64_t frames = 0;
    std::string seconds;
    std::string output;
    std::string format;
    std::string codec;
    int scale = 1;
    std::string audio;
    std::string fps = "60";
    int pixelFormat = 565;
    int pitchPadding = 0;
    std::vector<std::string> inputs;
    int failStep = 0;
    std::string failResult = "80004005";
    std::string report;
};

constexpr uint32_t captureRate = 44100;  // the rate the intro opens its device at
constexpr uint64_t maxFrames = 1'000'000'000;

// Frame rates --fps takes: "60" or "60000/1001", each part up to a million.
constexpr int64_t maxFpsPart = 1000000;

void ParseFps(const std::string& text, platform::HeadlessConfig& config) {
    const Fraction fps = ParseFraction("--fps", text, maxFpsPart, maxFpsPart);
    config.fpsNumerator = static_cast<uint32_t>(fps.numerator);
    config.fpsDenominator = static_cast<uint32_t>(fps.denominator);
}

// Whole frames covering S seconds, at least one.
uint64_t FramesForSeconds(const std::string& text, const platform::HeadlessConfig& config) {
    const double seconds = ParseReal("--seconds", text, 0, static_cast<double>(maxFrames));
    const double frames = seconds * config.fpsNumerator / config.fpsDenominator;
    if (!(frames >= 0.5) || frames > static_cast<double>(maxFrames))
        throw CLI::ValidationError("--seconds",
                                   "expected a length of at least one frame, got " + text);
    return static_cast<uint64_t>(std::llround(frames));
}

HRESULT ParseResult(const std::string& hex) {
    return static_cast<HRESULT>(ParseHexadecimal("--fail-result", hex));
}

// CLOCKFRAME:EVENT, delivered once the clock has counted that many frames.
platform::ScriptedMessage ParseInput(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw CLI::ValidationError("--input", "expected FRAME:EVENT, got '" + text + "'");
    platform::ScriptedMessage m{};
    m.frame = static_cast<uint64_t>(ParseInteger("--input", text.substr(0, colon), 0, INT64_MAX));
    const std::string event = text.substr(colon + 1);
    if (event == "escape") {
        m.message = WM_KEYDOWN, m.wParam = VK_ESCAPE;
    } else if (event == "space") {
        m.message = WM_KEYDOWN, m.wParam = VK_SPACE;
    } else if (event == "lbuttondown") {
        m.message = WM_LBUTTONDOWN;
    } else if (event == "lbuttonup") {
        m.message = WM_LBUTTONUP;
    } else if (event == "deactivate" || event == "activate") {
        m.message = WM_ACTIVATEAPP, m.wParam = event == "activate";
    } else {
        throw CLI::ValidationError("--input", "unknown event '" + event + "'");
    }
    return m;
}

std::string Line(std::string text) {
    if (text.empty() || text.back() != '\n') text += '\n';
    return text;
}

bool DisplayReleased() {
    return directDraw == nullptr && primarySurface == nullptr && backBuffer == nullptr &&
           effectSurface == nullptr && backgroundSurface == nullptr &&
           frameOverlaySurface == nullptr && spriteSurface == nullptr && textSurface == nullptr;
}

void WriteReport(const std::string& path, const platform::HeadlessResult& result) {
    std::ofstream out(path);
    out << "exit_code " << result.exitCode << "\npresented_frames " << result.presentedFrames
        << "\nclock_frames " << result.clockFrames << "\ndisplay_released " << DisplayReleased()
        << "\nthreads_left_asleep " << result.threadsLeftAsleep << "\ncursor_hidden "
        << result.cursorHidden << "\n";
    for (const std::string& box : result.messageBoxes) out << "message_box " << Line(box);
    for (UINT beep : result.beeps) out << "beep " << beep << "\n";
    if (!out.flush()) throw QuarnError("cannot write " + path);
}

// The format --format names, or -o's extension gives (none, as for "-" or
// /dev/null: raw).
std::string FormatOf(const CaptureOptions& options) {
    if (!options.format.empty()) return options.format;
    const size_t dot = options.output.rfind('.');
    const size_t slash = options.output.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "raw";
    return options.output.substr(dot + 1);
}

std::unique_ptr<CaptureWriter> OpenWriter(const CaptureOptions& options,
                                          const CaptureFormat& format) {
    const std::string name = FormatOf(options);
    const std::string& path = options.output;
    if (name != "mkv" && !options.codec.empty())
        throw CLI::ValidationError("--codec", "only for .mkv files");
    if (name == "raw") return OpenRawWriter(path, format);
    if (name == "y4m") return OpenY4mWriter(path, format);
    if (name == "png") return OpenPngWriter(path, format);
    if (path == "-") throw QuarnError(name + " files cannot go to stdout");
    if (name == "mkv") return OpenVideoWriter(path, VideoContainer::mkv, options.codec, format);
    if (name == "mp4") return OpenVideoWriter(path, VideoContainer::mp4, "", format);
    if (name == "webm") return OpenVideoWriter(path, VideoContainer::webm, "", format);
    throw QuarnError("unknown format ." + name + " (raw, y4m, png, mkv, mp4, webm)");
}

// Everything a run writes, fed as the intro makes it. A writer that fails
// keeps its error until the intro has shut down.
class CaptureRun {
  public:
    CaptureRun(const CaptureOptions& options, const platform::HeadlessConfig& config,
               uint64_t frames)
        : frames_(frames),
          sound_(captureRate, config.fpsNumerator, config.fpsDenominator, frames,
                 [this](std::span<const int16_t> samples) { WriteSound(samples); }),
          progress_(frames, config.fpsNumerator, config.fpsDenominator) {
        CaptureFormat format;
        format.width = 640 * options.scale;
        format.height = 480 * options.scale;
        format.rgb555 = options.pixelFormat == 555;
        format.fpsNumerator = config.fpsNumerator;
        format.fpsDenominator = config.fpsDenominator;
        format.sampleRate = captureRate;
        writer_ = OpenWriter(options, format);
        if (options.scale > 1) writer_ = OpenEnlarger(std::move(writer_), 640, 480, options.scale);
        if (!options.audio.empty()) {
            if (sound_.SamplesFor(frames) > WavWriter::maxSamples)
                throw QuarnError("the sound would not fit in a WAV file (4 GiB)");
            wav_ =
                std::make_unique<WavWriter>(options.audio, captureRate, sound_.SamplesFor(frames));
        }
    }

    uint64_t Captured() const { return captured_; }

    void Frame(const platform::HeadlessFrame& frame) {
        if (frame.number > frames_ || failure_) return;
        Guarded([&] {
            writer_->WriteFrame(frame.pixels);
            captured_ = frame.number;
            sound_.FramesDone(captured_);
            progress_.Update(captured_);
        });
        if (captured_ == frames_ || failure_) platform::PostInput(WM_KEYDOWN, VK_ESCAPE, 0);
    }

    // On the feeder thread, which runs only while the main thread waits.
    void Sound(std::span<const int16_t> samples) { sound_.Queued(samples); }

    // Completes the files once every frame asked for was made.
    void Finish() {
        progress_.End();
        if (failure_) std::rethrow_exception(failure_);
        if (captured_ < frames_) return;
        sound_.Finish(captured_);
        if (failure_) std::rethrow_exception(failure_);
        writer_->Finish();
        if (wav_) wav_->Finish();
    }

  private:
    template <typename Work>
    void Guarded(Work work) {
        try {
            work();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    void WriteSound(std::span<const int16_t> samples) {
        Guarded([&] {
            writer_->WriteSound(samples);
            if (wav_) wav_->Write(samples);
        });
    }

    uint64_t frames_;
    uint64_t captured_ = 0;
    std::unique_ptr<CaptureWriter> writer_;
    std::unique_ptr<WavWriter> wav_;
    SoundCut sound_;
    SpeedProgress progress_;
    std::exception_ptr failure_;
};

void RunCapture(const CaptureOptions& options) {
    platform::HeadlessConfig config;
    ParseFps(options.fps, config);
    const uint64_t frames =
        options.seconds.empty() ? options.frames : FramesForSeconds(options.seconds, config);
    config.pixelLayout = options.pixelFormat == 555 ? platform::HeadlessPixelLayout::rgb555
                                                    : platform::HeadlessPixelLayout::rgb565;
    if (options.pitchPadding % 2 != 0) throw QuarnError("--pitch-padding: must be even");
    config.pitchPadding = static_cast<size_t>(options.pitchPadding);
    for (const std::string& input : options.inputs) config.script.push_back(ParseInput(input));
    config.failDisplayStep = options.failStep;
    config.failResult = ParseResult(options.failResult);
    if (options.output == "-" && options.audio == "-")
        throw CLI::ValidationError("--audio", "frames and sound cannot both go to stdout");

    CaptureRun run(options, config, frames);
    config.onClockFrame = [&](const platform::HeadlessFrame& frame) { run.Frame(frame); };
    config.onAudio = [&](std::span<const int16_t> samples, uint32_t) { run.Sound(samples); };
    const platform::HeadlessResult result = platform::RunHeadless(config);
    run.Finish();
    if (!options.report.empty()) WriteReport(options.report, result);
    for (const std::string& box : result.messageBoxes) std::fputs(Line(box).c_str(), stderr);
    if (run.Captured() < frames) {
        throw QuarnError("the intro ended after " + std::to_string(run.Captured()) + " of " +
                        std::to_string(frames) + " frames (exit code " +
                        std::to_string(result.exitCode) + ")");
    }
}

}  // namespace

void AddCaptureCommand(CLI::App& app) {
    CLI::App* command =
        app.add_subcommand("capture", "Run the intro headless and capture its picture and sound");
    command->footer(
        "One frame per frame period of virtual time, showing the screen as the last present\n"
        "left it; the sound is cut to the same length (frames x 44100 / fps samples). The\n"
        "run ends with Escape after the last frame, through the intro's own shutdown.\n"
        "Formats, by -o's extension or --format:\n"
        "  raw   640 x 480 pixels of 16 bits little-endian, frames back to back (- = stdout)\n"
        "  y4m   YUV4MPEG2 4:4:4 (- = stdout)\n"
        "  png   NAME.png gives NAME-000001.png, NAME-000002.png, ...\n"
        "  mkv   lossless H.264 RGB (--codec ffv1: FFV1) with FLAC sound\n"
        "  mp4   H.264 + AAC;  webm  VP9 + Opus\n"
        "Events for --input: escape, space, lbuttondown, lbuttonup, deactivate, activate;\n"
        "FRAME counts frames of virtual time.\n"
        "Exit 0 when all frames were captured, 1 when the intro ended early or a file could\n"
        "not be written (nothing is left under its name), 2 on wrong usage.");
    auto options = std::make_shared<CaptureOptions>();
    auto* frames = command->add_option("--frames", options->frames, "number of frames to capture")
                       ->check(CLI::Range(uint64_t{1}, maxFrames));
    command->add_option("--seconds", options->seconds, "seconds of virtual time to capture")
        ->excludes(frames);
    command->add_option("-o,--output", options->output, "frames or video file")->required();
    command->add_option("--format", options->format, "raw, y4m, png, mkv, mp4 or webm")
        ->check(CLI::IsMember({"raw", "y4m", "png", "mkv", "mp4", "webm"}));
    command->add_option("--codec", options->codec, "picture encoder of an .mkv (ffv1)");
    command
        ->add_option("--scale", options->scale,
                     "enlarge by a whole factor, nearest neighbour (1..8)")
        ->check(CLI::Range(1, 8));
    command->add_option("--audio", options->audio, "also write the sound as 16-bit mono WAV");
    command->add_option("--fps", options->fps,
                        "frames per second of virtual time, N or N/D (default 60)");
    command->add_option("--pixel-format", options->pixelFormat, "layout of the display's pixels")
        ->check(CLI::IsMember({565, 555}));
    command
        ->add_option("--pitch-padding", options->pitchPadding,
                     "bytes added to every surface row, even (default 0)")
        ->check(CLI::Range(0, 4096));
    command->add_option("--input", options->inputs,
                        "FRAME:EVENT delivered once the clock has counted FRAME frames");
    command
        ->add_option("--fail-display-step", options->failStep,
                     "make display start-up step 1..5 fail")
        ->check(CLI::Range(1, 5));
    command->add_option("--fail-result", options->failResult,
                        "result of the failing step, hex (default 80004005)");
    command->add_option("--report", options->report,
                        "write what the run ended with (exit code, boxes, beeps)");
    MarkTestOptions(*command, {"--pitch-padding", "--input", "--fail-display-step", "--fail-result",
                               "--report"});
    command->callback([options] {
        if (options->frames == 0 && options->seconds.empty())
            throw CLI::RequiredError("--frames or --seconds");
        RunCapture(*options);
    });
}
