/*
 * Gives tests the intro's output as data they can compare: frames and samples come from child
 * processes of the tool, while reference pictures and text pages are made inside the test process.
 * RunCapture reads raw frames from the child's pipe and CaptureFrames collects them; RenderModule
 * has the tool write a scratch WAV file and reads it back through ReadWavSamples. RunCapture
 * leaves the child's exit code for its caller to judge, whereas CaptureFrames and RenderModule
 * throw on a nonzero one. DrawPage writes the effects' global state, so its calls must not
 * overlap.
 */
#include "intro_run.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "effects/page_texts.h"
#include "effects/text_pages.h"
#include "pixels/pixel_format.h"
#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

// A pipe can deliver fewer bytes than asked for, so this loops until the count is met. End of
// input and a read error both give false, so a frame cut off partway is neither counted nor passed
// on.
bool ReadExactly(int fd, void* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Needs a running test, since gtest has no current test info outside one. The suite and test names
// keep scratch files of different tests apart.
std::string ScratchPath(const std::string& name) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = std::string(test->test_suite_name()) + "." + test->name() + "." + name;
    // Names of parameterised tests contain slashes, which would otherwise act as directories:
    // "A/B.C/0.x" becomes "A_B.C_0.x".
    std::replace(stem.begin(), stem.end(), '/', '_');
    return std::string(QUARN_SCRATCH_DIR) + "/" + stem;
}

RunResult RunCapture(const std::vector<std::string>& arguments,
                     const std::function<void(int, const Frame&)>& onFrame) {
    std::vector<std::string> command = ToolCommand({"capture", "-o", "-"});
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess capture(command, {.output = Stdout::pipe});
    if (!capture.Started()) throw std::runtime_error("cannot start " + command[0]);
    RunResult result;
    Frame frame;
    const size_t frameBytes = frame.pixels.size() * sizeof(uint16_t);
    // One buffer serves all frames, so onFrame must copy what it wants to keep, as CaptureFrames
    // does.
    while (ReadExactly(capture.OutputPipe(), frame.pixels.data(), frameBytes)) {
        ++result.frameCount;
        if (onFrame) onFrame(result.frameCount, frame);
    }
    // Wait only after the pipe is drained: a child still writing to a full pipe would never exit.
    result.exitCode = capture.Wait();
    result.errorOutput = capture.ErrorOutput();
    return result;
}

std::vector<Frame> CaptureFrames(int count, const std::vector<std::string>& extra) {
    std::vector<std::string> arguments{"--frames", std::to_string(count)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<Frame> frames;
    const RunResult run = RunCapture(arguments, [&](int, const Frame& f) { frames.push_back(f); });
    // The exact count lets callers index the result up to count - 1 without checking it.
    if (run.exitCode != 0 || run.frameCount != count) {
        throw std::runtime_error("capture failed (" + std::to_string(run.exitCode) +
                                 "): " + run.errorOutput);
    }
    return frames;
}

std::map<std::string, std::vector<std::string>> ReadReport(const std::string& path) {
    std::map<std::string, std::vector<std::string>> report;
    std::istringstream in(ReadText(path));
    std::string line;
    while (std::getline(in, line)) {
        // Only the first space splits: "a b c" gives key "a" and value "b c". Without a space the
        // whole line is the key, with an empty value; repeated keys append.
        const size_t space = line.find(' ');
        report[line.substr(0, space)].push_back(
            space == std::string::npos ? "" : line.substr(space + 1));
    }
    return report;
}

std::vector<int16_t> ReadWavSamples(const std::string& path) {
    const std::string bytes = ReadText(path);
    // Walk the RIFF chunks to "data"; fmt is checked to be 16-bit mono PCM.
    size_t at = 12;
    std::vector<int16_t> samples;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const std::string id = bytes.substr(at, 4);
        if (id == "fmt ") {
            // Offsets include the 8-byte chunk header: channels are 2 bytes into the fmt body,
            // bits per sample 14.
            uint16_t channels = 0, bits = 0;
            std::memcpy(&channels, bytes.data() + at + 10, 2);
            std::memcpy(&bits, bytes.data() + at + 22, 2);
            if (channels != 1 || bits != 16) throw std::runtime_error(path + ": not 16-bit mono");
        } else if (id == "data") {
            // Cuts the declared size to the bytes present and drops an odd last byte: 10 declared
            // with 7 left gives 3 samples.
            const size_t count = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            samples.resize(count);
            std::memcpy(samples.data(), bytes.data() + at + 8, count * 2);
            return samples;
        }
        // RIFF pads chunks to even length, so one of 5 bytes advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    throw std::runtime_error(path + ": no data chunk");
}

std::vector<int16_t> RenderModule(int blocks) {
    const std::string path = ScratchPath("render.wav");
    const ProcessResult run =
        RunTool({"render", std::string(QUARN_SOURCE_DIR) + "/resources/song.qmod", "-o", path,
                 "--blocks", std::to_string(blocks)});
    if (run.exitCode != 0) throw std::runtime_error("render failed: " + run.errorOutput);
    std::vector<int16_t> samples = ReadWavSamples(path);
    std::remove(path.c_str());
    return samples;
}

Picture LoadPicture(const std::string& file, int layout) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        throw std::runtime_error("giflib cannot read " + file);
    }
    const SavedImage& image = gif->SavedImages[0];
    // An image's own colour table takes precedence over the file's global one.
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    // Any layout other than 555 is taken as 565.
    const PixelFormatInfo format =
        layout == 555 ? AnalyseMasks(0x7C00, 0x03E0, 0x001F) : AnalyseMasks(0xF800, 0x07E0, 0x001F);
    Picture picture;
    picture.width = image.ImageDesc.Width;
    picture.height = image.ImageDesc.Height;
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const GifColorType c = map->Colors[image.RasterBits[i]];
        picture.pixels[i] = PackColor(format, c.Red, c.Green, c.Blue);
    }
    // Closing frees the raster and colour tables, so it has to follow the packing loop.
    DGifCloseFile(gif, &error);
    return picture;
}

// Pixels inside `except` are skipped. The region must lie on the screen, as At does not check its
// coordinates.
bool RegionsEqual(const Frame& a, const Frame& b, ScreenArea region, ScreenArea except) {
    for (int y = region.top; y < region.Bottom(); ++y) {
        for (int x = region.left; x < region.Right(); ++x) {
            if (!except.Contains(x, y) && a.At(x, y) != b.At(x, y)) return false;
        }
    }
    return true;
}

PageImage DrawPage(int page, int layout) {
    // Set before the key is packed, because the three-argument PackColor is given no layout.
    pixelFormat =
        layout == 555 ? AnalyseMasks(0x7C00, 0x03E0, 0x001F) : AnalyseMasks(0xF800, 0x07E0, 0x001F);
    textKeyColour = PackColor(textKeyTriple.red, textKeyTriple.green, textKeyTriple.blue);
    const std::vector<uint8_t> font = ReadResource("font.tga");
    if (!LoadFont(font)) throw std::runtime_error("no font");
    // Pages count from 1, so page 1 is pageTexts[0].
    RenderPage(pageTexts[page - 1]);
    // Copies the shared canvas, so a later DrawPage leaves this result as it was.
    return {std::vector<uint16_t>(std::begin(PageCanvas), std::end(PageCanvas)), textKeyColour};
}
