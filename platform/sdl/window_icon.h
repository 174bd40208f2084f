// The window's icon from the program's icon resource, an .ico file.
//
// Accepts: the largest image of the file, a DIB of 1, 4 or 8 bits with its
// colour table, or of 32 bits; the 1-bit AND mask makes pixels transparent
// (for 32 bits the alpha byte does). Refuses, with null: PNG images, other
// depths, compressed DIBs, images above 256 pixels, and any size or offset
// that points past the bytes given.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <span>

namespace platform {

// A new ARGB8888 surface the caller frees, or null.
SDL_Surface* DecodeWindowIcon(std::span<const uint8_t> ico);

}  // namespace platform
