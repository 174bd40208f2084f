// quarn-tool capture: runs the intro itself on the headless host at a fixed
// frame rate of virtual time and streams its picture and sound to files as
// they are made, then ends it with Escape after N frames.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/resource_ids.h"
#include "capture/interruption.h"
#include "capture/sharp_fit.h"
#include "display/display_device.h"
#include "io/atomic_file.h"
#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"
#include "render/module_player.h"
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

namespace fs = std::filesystem;

// Turns the command line into one headless run of the intro and the files made from it. RunCapture
// checks the options, settles the frame count and format, and builds a CaptureRun that owns the
// writers. RunHeadless then keeps control until the intro has shut down, and its callbacks feed
// frames and sound to CaptureRun. Only after it returns are the files completed, and a failed
// write or an early end is raised as an error. Several options stay strings here until
// RunCapture's helpers parse them.
struct CaptureOptions {
    // 0 means not given, as --frames starts at 1. RunCapture then turns to seconds, and failing
    // that to the song's length.
    uint64_t frames = 0;
    std::string seconds;
    std::string output;
    std::string format;
    std::string codec;
    int scale = 0;  // 0: not given, 1:1
    std::string size;
    // -1 means not given, because 0 is a quality that can be asked for.
    int crf = -1;
    std::string preset;
    std::string audio;
    std::string fps = "60";
    int pixelFormat = 565;
    std::string pitchPadding = "0";
    std::vector<std::string> inputs;
    std::string failStep;
    std::string failResult = "80004005";
    std::string report;
    bool quiet = false;
};

constexpr uint32_t captureRate = 44100;  // the rate the intro opens its device at
// FramesCovering returns one more than this for anything longer, which is how FramesForSeconds
// recognises a length out of range.
constexpr uint64_t maxFrames = 1'000'000'000;

// Frame rates --fps takes: "60" or "60000/1001", each part up to a million,
// and no frame longer than a minute, whose sound a writer takes in one piece.
constexpr int64_t maxFpsPart = 1000000;
constexpr int64_t longestFrameSeconds = 60;

void ParseFps(const std::string& text, platform::HeadlessConfig& config) {
    const Fraction fps = ParseFraction("--fps", text, maxFpsPart, maxFpsPart);
    // The division is avoided by multiplying across: 1/60 gives 60 > 60 and passes, 1/61 gives 61
    // > 60 and fails. A numerator of 0 fails too, so the later divisions by fpsNumerator never
    // meet a zero.
    if (fps.denominator > longestFrameSeconds * fps.numerator)
        throw CLI::ValidationError("--fps", "'" + text + "' is below 1/" +
                                                std::to_string(longestFrameSeconds) +
                                                ": a frame may last at most a minute");
    config.fpsNumerator = static_cast<uint32_t>(fps.numerator);
    config.fpsDenominator = static_cast<uint32_t>(fps.denominator);
}

// Whole frames covering `numerator / denominator` seconds, rounded up.
uint64_t FramesCovering(unsigned __int128 numerator, unsigned __int128 denominator,
                        const platform::HeadlessConfig& config) {
    // 128 bits are needed because a numerator near the 64-bit limit is multiplied by a rate part
    // of up to a million. For 10752/100 seconds at 60/1, scaled is 645120 and per is 100, so
    // (645120 + 99) / 100 gives 6452 frames for 6451.2.
    const unsigned __int128 scaled = numerator * config.fpsNumerator;
    const unsigned __int128 per = denominator * config.fpsDenominator;
    const unsigned __int128 frames = (scaled + per - 1) / per;
    // Clamped before the cast, so that a huge count cannot wrap round to a small one that looks
    // valid.
    return frames > maxFrames ? maxFrames + 1 : static_cast<uint64_t>(frames);
}

uint64_t FramesForSeconds(const std::string& text, const platform::HeadlessConfig& config) {
    const Fraction seconds = ParseDecimal("--seconds", text, INT64_MAX / 1000);
    const uint64_t frames =
        FramesCovering(static_cast<unsigned __int128>(seconds.numerator),
                       static_cast<unsigned __int128>(seconds.denominator), config);
    // Rounding up makes any positive length at least one frame, so 0 can only come from a length
    // of zero.
    if (frames == 0) throw CLI::ValidationError("--seconds", "'" + text + "' is not a length");
    if (frames > maxFrames)
        throw CLI::ValidationError(
            "--seconds", "'" + text + "' is more than " + std::to_string(maxFrames) + " frames");
    return frames;
}

// One pass of the song the intro plays, in whole frames rounded up.
uint64_t FramesForSongPass(const platform::HeadlessConfig& config) {
    // The length is taken from the song embedded as a resource, so a changed song changes the
    // default capture length with it.
    const std::span<const uint8_t> song =
        platform::ResourceBytes(FindResourceA(nullptr, songResource, RT_RCDATA));
    const auto sequencer = LoadSequencer(song, "the intro's song");
    const std::optional<int64_t> ticks = PassTicks(*sequencer, 0);
    if (!ticks)
        throw QuarnError("the intro's song has no pass to measure; give --frames or --seconds");
    // Ticks run at 50 a second times the module's multiplier. With a multiplier of 1, 5376 ticks
    // are 107.52 seconds, or 6452 frames at 60 fps.
    const int64_t ticksPerSecond = int64_t{50} * sequencer->module.tickMultiplier;
    return FramesCovering(static_cast<unsigned __int128>(*ticks),
                          static_cast<unsigned __int128>(ticksPerSecond), config);
}

// The cast keeps the bit pattern, so 80004005 becomes a negative HRESULT, which is what marks a
// failure.
HRESULT ParseResult(const std::string& hex) {
    return static_cast<HRESULT>(ParseHexadecimal("--fail-result", hex));
}

// CLOCKFRAME:EVENT, delivered once the clock has counted that many frames.
platform::ScriptedMessage ParseInput(const std::string& text) {
    // Split at the first colon. Anything after it, further colons included, must match an event
    // name exactly.
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw CLI::ValidationError("--input", "expected FRAME:EVENT, got '" + text + "'");
    // Zeroed first, since the mouse events set nothing but the message.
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
        // wParam is 1 when the application gains activation and 0 when it loses it.
        m.message = WM_ACTIVATEAPP, m.wParam = event == "activate";
    } else {
        throw CLI::ValidationError("--input", "unknown event '" + event + "'");
    }
    return m;
}

// Ends a text with a newline unless it has one, so the next record starts on its own line. An
// empty text becomes a blank line.
std::string Line(std::string text) {
    if (text.empty() || text.back() != '\n') text += '\n';
    return text;
}

// Reads the display's globals, so the answer is only meaningful once RunHeadless has returned and
// the intro's shutdown is over. The report prints it as 1 or 0.
bool DisplayReleased() {
    return directDraw == nullptr && primarySurface == nullptr && backBuffer == nullptr &&
           effectSurface == nullptr && backgroundSurface == nullptr &&
           frameOverlaySurface == nullptr && spriteSurface == nullptr && textSurface == nullptr;
}

// Written whole: a report that cannot be completed fails the run before its
// files are put in place.
void WriteReport(const std::string& path, const platform::HeadlessResult& result) {
    std::ostringstream out;
    out << "exit_code " << result.exitCode << "\npresented_frames " << result.presentedFrames
        << "\nclock_frames " << result.clockFrames << "\ndisplay_released " << DisplayReleased()
        << "\nthreads_left_asleep " << result.threadsLeftAsleep << "\ncursor_hidden "
        << result.cursorHidden << "\n";
    for (const std::string& box : result.messageBoxes) out << "message_box " << Line(box);
    for (UINT beep : result.beeps) out << "beep " << beep << "\n";
    AtomicFile file(path);
    const std::string text = out.str();
    file.Write(text.data(), text.size());
    file.Commit();
}

std::string Lower(std::string text) {
    // The step through unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 127 are where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Serves both as the list of extensions and as the check on --format. Extensions are lowered
// before the lookup, while --format must be spelt as here.
const std::vector<std::string> formatNames = {"raw", "y4m", "png", "mkv", "mp4", "webm"};

// The format --format names, or -o's extension gives in any case (none, as
// for "-" or /dev/null: raw).
std::string FormatOf(const CaptureOptions& options) {
    // An explicit --format wins, and the extension is then not looked at, so an unknown one does
    // no harm.
    if (!options.format.empty()) return options.format;
    // Only the last path component counts: "out.d/clip" has no extension and is raw.
    const std::string name = fs::path(options.output).filename().string();
    const size_t dot = name.rfind('.');
    // A name whose only dot comes first, such as ".png", is a hidden file without an extension and
    // is raw as well.
    if (dot == std::string::npos || dot == 0) return "raw";
    const std::string format = Lower(name.substr(dot + 1));
    if (std::ranges::find(formatNames, format) == formatNames.end())
        throw CLI::ValidationError("-o", "unknown format ." + name.substr(dot + 1) +
                                             " (raw, y4m, png, mkv, mp4, webm; or --format)");
    return format;
}

// Any name other than mkv and mp4 gives webm, so callers must sort out raw, y4m and png first, as
// OpenWriter does.
VideoContainer ContainerOf(const std::string& format) {
    return format == "mkv"   ? VideoContainer::mkv
           : format == "mp4" ? VideoContainer::mp4
                             : VideoContainer::webm;
}

const std::vector<std::string> x264Presets = {
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"};

// --crf and --preset, which only the lossy formats take, into the format.
void SetQuality(const CaptureOptions& options, const std::string& name, CaptureFormat& format) {
    const bool lossy = name == "mp4" || name == "webm";
    if (!lossy && (options.crf >= 0 || !options.preset.empty()))
        throw CLI::ValidationError(options.crf >= 0 ? "--crf" : "--preset",
                                   "only for mp4 and webm");
    // The option itself admits 0 to 63 for webm's sake. The narrower range of mp4 can only be
    // checked here, where the format is known.
    if (name == "mp4" && options.crf > 51)
        throw CLI::ValidationError("--crf", "an mp4 takes 0 to 51");
    if (!options.preset.empty()) {
        // For webm, ParseInteger is called for its exception alone: the comma drops the number and
        // yields true. The message below is therefore only ever about an mp4.
        const bool known = name == "mp4"
                               ? std::ranges::find(x264Presets, options.preset) != x264Presets.end()
                               : (ParseInteger("--preset", options.preset, 0, 8), true);
        if (!known)
            throw CLI::ValidationError(
                "--preset", "'" + options.preset + "' is not one of ultrafast ... veryslow");
    }
    // May still be -1 here, and the preset empty, when the options were not given.
    format.crf = options.crf;
    // The preset is a fixed array in CaptureFormat; snprintf cuts a longer text to fit and always
    // terminates it.
    std::snprintf(format.preset, sizeof format.preset, "%s", options.preset.c_str());
}

std::unique_ptr<CaptureWriter> OpenWriter(const CaptureOptions& options, const std::string& name,
                                          const CaptureFormat& format) {
    const std::string& path = options.output;
    // Both usage checks come before any writer is opened, so a wrong combination creates no output
    // file.
    if (name != "mkv" && !options.codec.empty())
        throw CLI::ValidationError("--codec", "only for .mkv files");
    const bool frames = name == "raw" || name == "y4m" || name == "png";
    // A PNG sequence is many files and cannot be one stream. ContainerOf is reached only for the
    // three video formats, the only names it can tell apart.
    const bool streams = frames ? name != "png" : Streamable(ContainerOf(name));
    if (path == "-" && !streams)
        throw CLI::ValidationError("-o", name + " cannot go to stdout (raw, y4m, mkv, webm can)");
    if (name == "raw") return OpenRawWriter(path, format);
    if (name == "y4m") return OpenY4mWriter(path, format);
    if (name == "png") return OpenPngWriter(path, format);
    return OpenVideoWriter(path, ContainerOf(name), options.codec, format);
}

// Whether two paths name one file (either may not exist yet).
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // Compares the files themselves, so links to one file are caught. It fails when a file is
    // missing, and the paths are then compared instead.
    if (fs::equivalent(a, b, error)) return true;
    // Resolves the part of each path that exists and tidies the rest, so "./a.wav" and "a.wav"
    // match before either has been created.
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error) && !error;
}

// "1:47" for a number of frames.
std::string Duration(uint64_t frames, const platform::HeadlessConfig& config) {
    // Multiplied before dividing to keep the precision; a billion frames times a million still
    // fits in 64 bits. 6452 frames at 60/1 give 107 whole seconds, shown as "1:47".
    const uint64_t seconds = frames * config.fpsDenominator / config.fpsNumerator;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

// Sizes for sharing, by the names video sites give them.
struct NamedSize {
    const char* name;
    int width, height;
};
constexpr NamedSize namedSizes[] = {
    {"720p", 1280, 720}, {"1080p", 1920, 1080}, {"1440p", 2560, 1440}, {"2160p", 3840, 2160}};
constexpr const char* sharingSize = "1080p";  // mp4 and webm without --size or --scale

// --size NAME or WxH (even, up to 2160p, whose whole factors keep the
// averaging's sums inside 32 bits), or none.
std::optional<SharpFitPlan> PlanFor(const CaptureOptions& options, const std::string& format) {
    const bool shared = format == "mp4" || format == "webm";
    std::string size = options.size;
    // The default applies only when scale is 0. An explicit --scale 1 therefore keeps an mp4 or
    // webm at 640 x 480.
    if (size.empty() && shared && options.scale == 0) size = sharingSize;
    // No plan: RunCapture then sizes the picture as 640 x 480 times the scale.
    if (size.empty()) return std::nullopt;
    // Only an explicit --size gets this far with raw, y4m or png, since the default is filled in
    // for mp4 and webm alone.
    if (!shared && format != "mkv")
        throw CLI::ValidationError(
            "--size", "only for mkv, mp4 and webm (--scale enlarges " + format + " frames)");
    for (const NamedSize& named : namedSizes)
        if (size == named.name) return PlanSharpFit(named.width, named.height, 640, 480);
    const size_t x = size.find('x');
    if (x == std::string::npos)
        throw CLI::ValidationError("--size",
                                   "'" + size + "' is not 720p, 1080p, 1440p, 2160p or WxH");
    const auto width = static_cast<int>(ParseInteger("--size", size.substr(0, x), 8, 3840));
    const auto height = static_cast<int>(ParseInteger("--size", size.substr(x + 1), 6, 2160));
    // The 4:2:0 pictures of mp4 and webm hold one colour sample for every 2 x 2 pixels, which
    // needs even sides. An mkv is held to the same rule.
    if (width % 2 != 0 || height % 2 != 0)
        throw CLI::ValidationError("--size", "'" + size + "' must be even both ways");
    return PlanSharpFit(width, height, 640, 480);
}

// Everything a run writes, fed as the intro makes it. A writer that fails
// keeps its error until the intro has shut down. A signal ends the picture
// at the frame it arrived before, and the files are completed there.
class CaptureRun {
  public:
    // The sound callback captures this, so a CaptureRun must stay where it was built: a copy or a
    // move would leave the callback pointing at the old object. The callback also uses writer_,
    // which is only set in the body below.
    CaptureRun(const CaptureOptions& options, const std::string& name, CaptureFormat format,
               const std::optional<SharpFitPlan>& plan, const platform::HeadlessConfig& config,
               uint64_t frames)
        : frames_(frames),
          sound_(captureRate, config.fpsNumerator, config.fpsDenominator, frames,
                 [this](std::span<const int16_t> samples) { WriteSound(samples); }),
          progress_(frames, config.fpsNumerator, config.fpsDenominator) {
        writer_ = OpenWriter(options, name, format);
        // The wrapper takes the intro's 640 x 480 frames and passes larger ones to the writer
        // inside it, whose format already carries the final size. At most one of the two wrappers
        // is used, as --scale and --size exclude each other.
        if (options.scale > 1) writer_ = OpenEnlarger(std::move(writer_), 640, 480, options.scale);
        if (plan) {
            const bool shared = name == "mp4" || name == "webm";  // the lossy, 4:2:0 ones
            writer_ = OpenSharpFit(std::move(writer_), *plan, 640, 480, format.rgb555,
                                   shared ? FitOutput::yuv420 : FitOutput::rgb);
        }
        if (!options.audio.empty()) {
            // Tested before the WAV is opened, because its size fields have 32 bits and the whole
            // length is handed over up front.
            if (sound_.SamplesFor(frames) > WavWriter::maxSamples)
                throw QuarnError("the sound would not fit in a WAV file (4 GiB)");
            wav_ =
                std::make_unique<WavWriter>(options.audio, captureRate, sound_.SamplesFor(frames));
        }
    }

    // The number of the last frame written without an error, which is also how many were written,
    // as frames count from 1.
    uint64_t Captured() const { return captured_; }
    bool Interrupted() const { return interrupted_; }

    void Frame(const platform::HeadlessFrame& frame) {
        // The intro goes on running for a while after Escape is posted, and the frames of its
        // shutdown must not reach the writer. After a failure nothing more is written either.
        if (frame.number > frames_ || failure_) return;
        if (Interruption() != 0) {
            interrupted_ = true;
            // Lowering the target to what was captured makes the check above drop all later
            // frames, and lets Finish complete the files instead of taking the run for one that
            // ended early. The sound is cut at the same frame, so both stay the same length.
            frames_ = captured_;
            sound_.EndAt(captured_);
            platform::PostInput(WM_KEYDOWN, VK_ESCAPE, 0);
            return;
        }
        // captured_ moves on only after the write has succeeded, so a frame that throws is not
        // counted.
        Guarded([&] {
            writer_->WriteFrame(frame.pixels);
            captured_ = frame.number;
            progress_.Update(captured_);
        });
        // Reaching the target and failing both end the intro by its own key. The test at the top
        // returns early from then on, so Escape is not posted again for later frames.
        if (captured_ == frames_ || failure_) platform::PostInput(WM_KEYDOWN, VK_ESCAPE, 0);
    }

    // On the main thread, as the clock moves on.
    void Played(uint64_t first, std::span<const int16_t> samples) { sound_.Played(first, samples); }

    // Completes the files once every frame asked for was made.
    void Finish() {
        // Ended before anything can be thrown, so a failed run closes its progress display too.
        progress_.End();
        if (failure_) std::rethrow_exception(failure_);
        // The intro stopped by itself before the last frame. The files stay uncompleted, and
        // RunCapture raises the error with the counts.
        if (captured_ < frames_) return;
        // Sound handed out by this call still goes through WriteSound, which stores an error
        // instead of throwing it. That is why failure_ is tested a second time before the files
        // are completed.
        sound_.Finish();
        if (failure_) std::rethrow_exception(failure_);
        writer_->Finish();
        if (wav_) wav_->Finish();
    }

  private:
    template <typename Work>
    void Guarded(Work work) {
        // Both callbacks run inside the headless host while the intro is going. The exception is
        // stored so that it does not unwind through them, and Finish rethrows it afterwards.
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

    // The number of frames to write; an interruption lowers it to captured_.
    uint64_t frames_;
    uint64_t captured_ = 0;
    bool interrupted_ = false;
    std::unique_ptr<CaptureWriter> writer_;
    std::unique_ptr<WavWriter> wav_;
    // Declared after the two writers its callback uses, so it is destroyed before them.
    SoundCut sound_;
    SpeedProgress progress_;
    std::exception_ptr failure_;
};

// Bytes of what was written: the file, or the frames of a PNG sequence.
std::optional<uintmax_t> BytesWritten(const std::string& path, const std::string& name,
                                      uint64_t frames) {
    std::error_code error;
    if (name != "png") {
        const uintmax_t size = fs::file_size(path, error);
        // Something without a file size, such as /dev/null, gives no value, and the summary then
        // leaves the bytes out.
        return error ? std::nullopt : std::optional(size);
    }
    uintmax_t total = 0;
    for (uint64_t f = 1; f <= frames; ++f) total += fs::file_size(PngFrameName(path, f), error);
    return total;
}

void PrintSummary(const CaptureOptions& options, const std::string& name,
                  const CaptureFormat& format, uint64_t frames,
                  const platform::HeadlessConfig& config) {
    std::string what = options.output == "-" ? "stdout" : options.output;
    if (name == "png") what = PngFrameName(options.output, 1) + "...";
    char fps[32];
    // %g drops needless digits: 60/1 prints as "60" and 60000/1001 as "59.9401".
    std::snprintf(fps, sizeof fps, "%g", double(config.fpsNumerator) / config.fpsDenominator);
    std::string line = "wrote " + what + ": " + std::to_string(frames) +
                       (frames == 1 ? " frame (" : " frames (") + Duration(frames, config) +
                       ") of " + std::to_string(format.width) + "x" +
                       std::to_string(format.height) + " at " + fps + " fps";
    if (const auto bytes = BytesWritten(options.output, name, frames);
        bytes && options.output != "-")
        line += ", " + std::to_string(*bytes) + " bytes";
    if (!options.audio.empty())
        line += "; sound to " + (options.audio == "-" ? "stdout" : options.audio);
    // Goes to stderr because stdout may be carrying the frames or the sound.
    std::fprintf(stderr, "%s\n", line.c_str());
}

platform::HeadlessConfig ConfigFor(const CaptureOptions& options) {
    platform::HeadlessConfig config;
    ParseFps(options.fps, config);
    config.pixelLayout = options.pixelFormat == 555 ? platform::HeadlessPixelLayout::rgb555
                                                    : platform::HeadlessPixelLayout::rgb565;
    // The options for tests are parsed here: CLI11 leaves the names of
    // hidden options out of its messages.
    const int64_t padding = ParseInteger("--pitch-padding", options.pitchPadding, 0, 4096);
    // Pixels are 16 bits wide, so an odd padding would start every other row in the middle of a
    // pixel's two bytes.
    if (padding % 2 != 0) throw CLI::ValidationError("--pitch-padding", "must be even");
    config.pitchPadding = static_cast<size_t>(padding);
    for (const std::string& input : options.inputs) config.script.push_back(ParseInput(input));
    if (!options.failStep.empty())
        config.failDisplayStep =
            static_cast<int>(ParseInteger("--fail-display-step", options.failStep, 1, 5));
    // Parsed even when no step is to fail, so a malformed value is reported either way.
    config.failResult = ParseResult(options.failResult);
    return config;
}

void CheckOutputs(const CaptureOptions& options) {
    if (options.audio.empty()) return;
    if (options.output == "-" && options.audio == "-")
        throw CLI::ValidationError("--audio", "frames and sound cannot both go to stdout");
    // "-" is a stream and not a path, so it is kept out of the file comparison. Two writers on one
    // file would overwrite each other.
    if (options.output != "-" && options.audio != "-" && SameFile(options.output, options.audio))
        throw CLI::ValidationError("--audio", "names the same file as -o");
}

void RunCapture(const CaptureOptions& options) {
    // Comes first because turning seconds or song ticks into frames needs the parsed frame rate.
    platform::HeadlessConfig config = ConfigFor(options);
    CheckOutputs(options);
    const uint64_t frames = options.frames > 0         ? options.frames
                            : !options.seconds.empty() ? FramesForSeconds(options.seconds, config)
                                                       : FramesForSongPass(config);
    const std::string name = FormatOf(options);
    const std::optional<SharpFitPlan> plan = PlanFor(options, name);
    CaptureFormat format;
    const int scale = std::max(options.scale, 1);
    // The format describes the finished picture, not the intro's screen: --scale 3 gives 1920 x
    // 1440, while a plan brings its own size.
    format.width = plan ? plan->outputWidth : 640 * scale;
    format.height = plan ? plan->outputHeight : 480 * scale;
    format.rgb555 = options.pixelFormat == 555;
    format.fpsNumerator = config.fpsNumerator;
    format.fpsDenominator = config.fpsDenominator;
    format.sampleRate = captureRate;
    SetQuality(options, name, format);

    // Watching starts before CaptureRun opens its files, so a signal from here on is noticed by
    // Frame and the files are completed. The options have all been checked by then.
    WatchForInterruption();
    CaptureRun run(options, name, format, plan, config, frames);
    // The callbacks hold run by reference, which works because run outlives the RunHeadless call
    // below.
    config.onClockFrame = [&](const platform::HeadlessFrame& frame) { run.Frame(frame); };
    config.onPlayed = [&](uint64_t first, std::span<const int16_t> samples, uint32_t) {
        run.Played(first, samples);
    };
    const platform::HeadlessResult result = platform::RunHeadless(config);
    // Written before Finish, which may throw, so a capture whose writer failed still leaves its
    // report.
    if (!options.report.empty()) WriteReport(options.report, result);
    run.Finish();
    // The boxes are shown before the error about an early end, as their text may tell why the
    // intro stopped.
    for (const std::string& box : result.messageBoxes) std::fputs(Line(box).c_str(), stderr);
    // An interrupted run is short as well, but by request, so it is not an error here.
    if (run.Captured() < frames && !run.Interrupted()) {
        throw QuarnError("the intro ended after " + std::to_string(run.Captured()) + " of " +
                         std::to_string(frames) + " frames (exit code " +
                         std::to_string(result.exitCode) + ")");
    }
    if (!options.quiet) PrintSummary(options, name, format, run.Captured(), config);
    // Left until last, when the files are complete and the summary has been printed.
    if (run.Interrupted())
        ExitInterrupted(std::to_string(run.Captured()) + " frames (" +
                        Duration(run.Captured(), config) + ")");
}

}  // namespace

void AddCaptureCommand(CLI::App& app) {
    CLI::App* command =
        app.add_subcommand("capture", "Run the intro headless and capture its picture and sound");
    command->footer(
        "One frame per frame period of virtual time, showing the screen as the last present\n"
        "left it; the sound is what the virtual device plays, cut to the same length\n"
        "(frames x 44100 / fps samples, rounded down). The length is --frames, --seconds\n"
        "(rounded up to whole frames) or, with neither, one pass of the intro's song\n"
        "(1:47.52, 6452 frames at 60 fps). The run ends with Escape after the last frame,\n"
        "through the intro's own shutdown.\n"
        "Formats, by -o's extension in any case or --format:\n"
        "  raw   640 x 480 pixels of 16 bits little-endian, frames back to back (- = stdout)\n"
        "  y4m   YUV4MPEG2 4:4:4 (- = stdout)\n"
        "  png   NAME.png gives NAME-000001.png, NAME-000002.png, ...\n"
        "  mkv   lossless H.264 RGB (--codec ffv1: FFV1) with FLAC sound (- = stdout)\n"
        "  mp4   H.264 + AAC;  webm  VP9 + Opus (- = stdout)\n"
        "mp4 and webm are made for sharing: 1080p by default (the picture 1440 x 1080,\n"
        "sharp, inside 1920 x 1080), since video sites smear the smaller sizes; raw, y4m,\n"
        "png and mkv keep the display's 640 x 480 unless --scale or (mkv) --size.\n"
        "Events for --input: escape, space, lbuttondown, lbuttonup, deactivate, activate;\n"
        "FRAME counts frames of virtual time.\n"
        "Ctrl-C, SIGTERM or SIGHUP stop at the next frame and complete the files with what\n"
        "was made: exit 130, 143 or 129. A reader of stdout that goes away is a failed write.\n"
        "Exit 0 when all frames were captured, 1 when the intro ended early or a file could\n"
        "not be written (nothing is left under its name), 2 on wrong usage.");
    // Shared because parsing happens after this function has returned: the options write into
    // these fields by reference, and the callback's copy of the pointer keeps them alive.
    auto options = std::make_shared<CaptureOptions>();
    auto* frames = command->add_option("--frames", options->frames, "number of frames to capture")
                       ->transform(IntegerIn(1, maxFrames));
    command
        ->add_option("--seconds", options->seconds,
                     "seconds of virtual time to capture, rounded up to whole frames")
        ->excludes(frames);
    command->add_option("-o,--output", options->output, "frames or video file")->required();
    command->add_option("--format", options->format, "raw, y4m, png, mkv, mp4 or webm")
        ->check(CLI::IsMember(formatNames));
    command->add_option("--codec", options->codec, "picture encoder of an .mkv (ffv1)");
    auto* scale = command
                      ->add_option("--scale", options->scale,
                                   "enlarge by a whole factor, nearest neighbour (1..8)")
                      ->transform(IntegerIn(1, 8));
    // The exclusion is what lets CaptureRun assume that it never has to enlarge and fit the same
    // picture.
    command
        ->add_option("--size", options->size,
                     "720p, 1080p, 1440p, 2160p or WxH: the picture as large as fits, sharp, "
                     "centred on black (mp4 and webm: 1080p unless --scale; mkv: 1:1)")
        ->excludes(scale);
    command
        ->add_option("--crf", options->crf,
                     "quality of an mp4 (0..51, default 18) or webm (0..63, default 33); "
                     "lower is better and larger")
        ->transform(IntegerIn(0, 63));
    command->add_option("--preset", options->preset,
                        "encoder speed: an mp4's x264 preset (ultrafast..veryslow, default "
                        "veryfast), a webm's VP9 speed (0..8, default 8)");
    command->add_option("--audio", options->audio, "also write the sound as 16-bit mono WAV");
    command->add_option("--fps", options->fps,
                        "frames per second of virtual time, N or N/D, at least 1/60 (default 60)");
    command->add_option("--pixel-format", options->pixelFormat, "layout of the display's pixels")
        ->check(CLI::IsMember({565, 555}));
    command->add_option("--pitch-padding", options->pitchPadding,
                        "bytes added to every surface row, even, up to 4096 (default 0)");
    command->add_option("--input", options->inputs,
                        "FRAME:EVENT delivered once the clock has counted FRAME frames");
    command->add_option("--fail-display-step", options->failStep,
                        "make display start-up step 1..5 fail");
    command->add_option("--fail-result", options->failResult,
                        "result of the failing step, hex (default 80004005)");
    command->add_option("--report", options->report,
                        "write what the run ended with (exit code, boxes, beeps)");
    command->add_flag("-q,--quiet", options->quiet, "no summary line at the end");
    // Has to follow the add_option calls, since it refers to those options by name.
    MarkTestOptions(*command, {"--pitch-padding", "--input", "--fail-display-step", "--fail-result",
                               "--report"});
    // Usage errors found in RunCapture are thrown as CLI::ValidationError, the same type the
    // parser uses for its own.
    command->callback([options] { RunCapture(*options); });
}
