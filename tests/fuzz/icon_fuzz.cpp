// The window icon decoder on any bytes: null, or a surface of at most 256
// pixels a side.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/sdl/window_icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SDL_Surface* icon = platform::DecodeWindowIcon(std::span<const uint8_t>(data, size));
    if (icon == nullptr) return 0;
    if (icon->w < 1 || icon->h < 1 || icon->w > 256 || icon->h > 256) std::abort();
    SDL_FreeSurface(icon);
    return 0;
}
