// The window's icon from the program's icon resource, an .ico file: its
// largest image as DecodeIcon (platform/icon_image.h) reads it.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <span>

namespace platform {

// A new ARGB8888 surface the caller frees, or null when DecodeIcon refuses
// the file or no surface could be made.
SDL_Surface* DecodeWindowIcon(std::span<const uint8_t> ico);

}  // namespace platform
