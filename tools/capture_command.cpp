// quarn-tool capture: runs the intro itself on the headless host at a fixed
// frame rate of virtual time, writes every presented frame and the audio the
// program queued on the device, then ends it with Escape after N frames.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/display_device.h"
#include "platform/headless/headless_host.h"
#include "platform/win32/host.h"
#include "platform/win32/window.h"
#include "tools/commands.h"
#include "tools/option_parsing.h"
#include "art/whole_file.h"
#include "tools/tool_common.h"

namespace {

struct CaptureOptions {
    uint64_t frames = 0;
    std::string output;
    std::string audio;
    std::string fps = "60";
    int pixelFormat = 565;
    int pitchPadding = 0;
    std::vector<std::string> inputs;
    int failStep = 0;
    std::string failResult = "80004005";
    std::string report;
};

// Frames go to a file, or to stdout for "-".
class FrameSink {
  public:
    explicit FrameSink(const std::string& path)
        : file_(path == "-" ? stdout : std::fopen(path.c_str(), "wb")), path_(path) {
        if (file_ == nullptr) throw ToolError("cannot create " + path);
    }
    ~FrameSink() {
        if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    }
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    // 16-bit pixels, little-endian, rows back to back.
    void Write(const uint16_t* pixels, size_t count) {
        bytes_.resize(count * 2);
        for (size_t i = 0; i < count; ++i) {
            bytes_[2 * i] = static_cast<uint8_t>(pixels[i]);
            bytes_[2 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        }
        if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) failed_ = true;
    }
    void Finish() {
        if (std::fflush(file_) != 0 || failed_) throw ToolError("cannot write " + path_);
    }

  private:
    std::FILE* file_;
    std::string path_;
    std::vector<uint8_t> bytes_;
    bool failed_ = false;
};

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void WriteMonoWav(const std::string& path, const std::vector<int16_t>& samples,
                  uint32_t sampleRate) {
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    PutLittleEndian(out, 36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);  // PCM
    PutLittleEndian(out, 1, 2);  // mono
    PutLittleEndian(out, sampleRate, 4);
    PutLittleEndian(out, sampleRate * 2, 4);
    PutLittleEndian(out, 2, 2);
    PutLittleEndian(out, 16, 2);
    for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
    PutLittleEndian(out, dataBytes, 4);
    for (int16_t s : samples) PutLittleEndian(out, static_cast<uint16_t>(s), 2);
    WriteWholeFile(path, out.data(), out.size());
}

// Frame rates --fps takes: "60" or "60000/1001", each part up to a million.
constexpr int64_t maxFpsPart = 1000000;

void ParseFps(const std::string& text, platform::HeadlessConfig& config) {
    const Fraction fps = ParseFraction("--fps", text, maxFpsPart, maxFpsPart);
    config.fpsNumerator = static_cast<uint32_t>(fps.numerator);
    config.fpsDenominator = static_cast<uint32_t>(fps.denominator);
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
    if (!out.flush()) throw ToolError("cannot write " + path);
}

void RunCapture(const CaptureOptions& options) {
    platform::HeadlessConfig config;
    ParseFps(options.fps, config);
    config.pixelLayout = options.pixelFormat == 555 ? platform::HeadlessPixelLayout::rgb555
                                                    : platform::HeadlessPixelLayout::rgb565;
    if (options.pitchPadding % 2 != 0) throw ToolError("--pitch-padding: must be even");
    config.pitchPadding = static_cast<size_t>(options.pitchPadding);
    for (const std::string& input : options.inputs) config.script.push_back(ParseInput(input));
    config.failDisplayStep = options.failStep;
    config.failResult = ParseResult(options.failResult);

    FrameSink frames(options.output);
    const Progress progress("capturing", static_cast<int64_t>(options.frames), 60, 600);
    config.onFrame = [&](const platform::HeadlessFrame& frame) {
        if (frame.number > options.frames) return;
        frames.Write(frame.pixels,
                     static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
        progress.Update(static_cast<int64_t>(frame.number));
        if (frame.number == options.frames) platform::PostInput(WM_KEYDOWN, VK_ESCAPE, 0);
    };
    std::vector<int16_t> audio;
    uint32_t sampleRate = 44100;
    config.onAudio = [&](std::span<const int16_t> samples, uint32_t rate) {
        audio.insert(audio.end(), samples.begin(), samples.end());
        sampleRate = rate;
    };

    const platform::HeadlessResult result = platform::RunHeadless(config);
    frames.Finish();
    if (!options.audio.empty()) WriteMonoWav(options.audio, audio, sampleRate);
    if (!options.report.empty()) WriteReport(options.report, result);
    for (const std::string& box : result.messageBoxes) std::fputs(Line(box).c_str(), stderr);
    if (result.presentedFrames < options.frames) {
        throw ToolError("the intro ended after " + std::to_string(result.presentedFrames) + " of " +
                        std::to_string(options.frames) + " frames (exit code " +
                        std::to_string(result.exitCode) + ")");
    }
}

}  // namespace

void AddCaptureCommand(CLI::App& app) {
    CLI::App* command =
        app.add_subcommand("capture", "Run the intro headless and capture its frames and sound");
    command->footer(
        "FRAMES.raw receives every presented frame, 640 x 480 pixels of 16 bits little-endian,\n"
        "frames back to back (-o - writes them to stdout). The run ends with Escape after\n"
        "the last frame, through the intro's own shutdown.\n"
        "Events for --input: escape, space, lbuttondown, lbuttonup, deactivate, activate;\n"
        "FRAME counts frames of virtual time (inactive passes count too).\n"
        "Exit 0 when all frames were captured, 1 when the intro ended early, 2 on wrong usage.");
    auto options = std::make_shared<CaptureOptions>();
    command->add_option("--frames", options->frames, "number of frames to capture")
        ->required()
        ->check(IntegerIn(1, INT64_MAX));
    command->add_option("-o,--output", options->output, "frames file (FRAMES.raw)")->required();
    command->add_option("--audio", options->audio,
                        "write the audio the intro played as 16-bit mono WAV");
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
    command->callback([options] { RunCapture(*options); });
}
