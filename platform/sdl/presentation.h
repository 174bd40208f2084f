// Where a frame goes on the window's output, for each way of scaling it.
// Whole factors are drawn nearest neighbour; where a fraction is left, the
// frame is first blown up nearest neighbour to the whole factor at or above
// the target and only that last step down is filtered, so the pixels stay
// sharp with at most one blended pixel at their edges.
#pragma once

#include <SDL.h>

namespace platform {

enum class Scaling {
    integer,  // the largest whole factor that fits (a fraction only below 1)
    fit,      // the largest size that keeps the aspect
    stretch,  // the whole output
};

// How the frame's pixels are drawn over the area.
enum class Filter {
    nearest,   // each output pixel the frame's pixel under its centre
    sharp,     // nearest to the whole factor above, filtered down from there
    bilinear,  // linear between the four nearest pixels
    crt,       // scanlines, a mask and a glow, as a monitor of the time showed it
};
constexpr int filterCount = 4;

struct Placement {
    SDL_Rect area;
    // Filtered: drawn through a copy prescaleX × prescaleY times the frame,
    // linear from there to the area. Otherwise the frame goes straight to
    // the area, nearest neighbour.
    bool filtered = false;
    int prescaleX = 1, prescaleY = 1;
};

// Scaling::integer: the largest area of the frame's aspect that fits, a
// whole multiple of the frame wherever one fits, centred.
// The whole factor at or above size / frameSize, at least 1.
int CeilingFactor(int size, int frameSize);

SDL_Rect FitFrame(int outputWidth, int outputHeight, int frameWidth, int frameHeight);

Placement PlaceFrame(Scaling scaling, int outputWidth, int outputHeight, int frameWidth,
                     int frameHeight);

// The largest whole factor of the frame that fits in width × height; at
// least 1.
int LargestWindowScale(int width, int height, int frameWidth, int frameHeight);

}  // namespace platform
