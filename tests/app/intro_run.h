// Runs the intro in a child process and hands its output to the test: the
// captured frames one by one as they arrive, the rest once it has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "effects/screen_layout.h"

struct Frame {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(screenWidth * screenHeight);
    uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * screenWidth + x]; }
};

struct RunResult {
    int exitCode = -1;  // -1: killed by a signal or not run
    std::string errorOutput;
    int frameCount = 0;
};

// quarn-tool capture with the given extra arguments, frames streamed through
// a pipe; onFrame gets each frame with its number (1 = first presented).
RunResult RunCapture(const std::vector<std::string>& arguments,
                     const std::function<void(int, const Frame&)>& onFrame = {});

// What a capture's --report file says: each key with its values in order.
std::map<std::string, std::vector<std::string>> ReadReport(const std::string& path);

// The frames of a capture, kept whole (only for short captures).
std::vector<Frame> CaptureFrames(int count, const std::vector<std::string>& extra = {});

// 16-bit mono samples of a WAV file written by capture or render.
std::vector<int16_t> ReadWavSamples(const std::string& path);

// The intro's module as quarn-tool render plays it: `blocks` blocks of 1764
// samples, converted as the wave-out driver converts them.
std::vector<int16_t> RenderModule(int blocks);

// A picture resource decoded with giflib and packed into the display layout
// (565 or 555): row-major, width x height.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;
    uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Picture LoadPicture(const std::string& file, int layout);

// Page 1..4 as the effects' own RenderPage draws it from the font resource:
// 320 x 320 pixels, blank and glyph background in `key`.
struct PageImage {
    std::vector<uint16_t> canvas;
    uint16_t key = 0;
};
PageImage DrawPage(int page, int layout);

// Path for a scratch file of this test, removed by the caller when it likes.
std::string ScratchPath(const std::string& name);

bool RegionsEqual(const Frame& a, const Frame& b, ScreenArea region,
                  ScreenArea except = {0, 0, 0, 0});
