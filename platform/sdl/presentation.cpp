/*
 * Works out where a frame goes in an output of another size and how far it is enlarged before
 * smoothing. PlaceFrame picks the area by scaling mode through FitFrame or KeepAspect, then
 * derives the prescale factors from that area with CeilingFactor. Frame sizes must be above zero,
 * since the code divides by them.
 */
#include "platform/sdl/presentation.h"

#include <algorithm>

namespace platform {
namespace {

// Centred, the largest of the frame's aspect; exact in whole numbers, so
// 1366 × 768 gives 1024 × 768 rather than one pixel less.
SDL_Rect KeepAspect(int outputWidth, int outputHeight, int frameWidth, int frameHeight) {
    int w = outputWidth, h = outputHeight;
    // Cross-multiplied to compare the aspects without fractions. For 640x480 in 1366x768, 655680 >
    // 491520, so the height limits and w = 491520 / 480 = 1024, with 171 pixels left on either
    // side.
    if (long(outputWidth) * frameHeight > long(outputHeight) * frameWidth) {
        w = int(long(outputHeight) * frameWidth / frameHeight);
    } else {
        h = int(long(outputWidth) * frameHeight / frameWidth);
    }
    return SDL_Rect{(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}

}  // namespace

// Rounds up, and gives 1 even for size 0: 1024 over 640 is 1663 / 640 = 2.
int CeilingFactor(int size, int frameSize) {
    return std::max(1, (size + frameSize - 1) / frameSize);
}

SDL_Rect FitFrame(int outputWidth, int outputHeight, int frameWidth, int frameHeight) {
    const int whole = std::min(outputWidth / frameWidth, outputHeight / frameHeight);
    // The output is smaller than the frame in some direction, so no whole factor fits and the
    // frame is shrunk in its aspect.
    if (whole == 0) return KeepAspect(outputWidth, outputHeight, frameWidth, frameHeight);
    const int w = frameWidth * whole, h = frameHeight * whole;
    return SDL_Rect{(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}

Placement PlaceFrame(Scaling scaling, int outputWidth, int outputHeight, int frameWidth,
                     int frameHeight) {
    Placement placement;
    switch (scaling) {
    case Scaling::integer:
        placement.area = FitFrame(outputWidth, outputHeight, frameWidth, frameHeight);
        return placement;
    case Scaling::fit:
        placement.area = KeepAspect(outputWidth, outputHeight, frameWidth, frameHeight);
        break;
    case Scaling::stretch:
        placement.area = SDL_Rect{0, 0, outputWidth, outputHeight};
        break;
    }
    placement.prescaleX = CeilingFactor(placement.area.w, frameWidth);
    placement.prescaleY = CeilingFactor(placement.area.h, frameHeight);
    // An area of 1024x768 has factors of 2 but is not 1280x960, so it is filtered. An area of
    // exactly 1280x960 is not, and its factors go back to 1.
    placement.filtered = placement.area.w != frameWidth * placement.prescaleX ||
                         placement.area.h != frameHeight * placement.prescaleY;
    if (!placement.filtered) placement.prescaleX = placement.prescaleY = 1;
    return placement;
}

int LargestWindowScale(int width, int height, int frameWidth, int frameHeight) {
    return std::max(1, std::min(width / frameWidth, height / frameHeight));
}

}  // namespace platform
