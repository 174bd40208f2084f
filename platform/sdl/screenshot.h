// The F12 picture: the frame as it is, 640x480, each 5- or 6-bit channel
// widened to 8 bits by repeating its bits, as a PNG file named by the date
// and time in the pictures folder.
#pragma once

#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sdl/options.h"

namespace platform {

struct Frame;

class ScreenshotError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// $XDG_PICTURES_DIR/quarn, or ~/Pictures/quarn without it; empty when
// neither is known.
std::string ScreenshotFolder(const Environment& environment);

// The frame's pixels (5-6-5 or 5-5-5, as its masks say) as 8-bit RGB, top
// row first, widened by PixelRgb (pixels/rgb_table.h).
std::vector<uint8_t> FrameRgb(const Frame& frame);

// Writes the frame to `folder` (made when missing) as
// quarn-YYYY-MM-DD-HHMMSS.png of the local time `when`, or with -2, -3, ...
// when that name is taken; never replaces a file. The file appears whole.
// Returns its path; ScreenshotError when it cannot be written.
std::string SaveScreenshot(const std::string& folder, const Frame& frame, std::time_t when);

}  // namespace platform
