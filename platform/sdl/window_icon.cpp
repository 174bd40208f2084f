/*
 * Turns the bytes of an .ico file into an SDL surface, row by row; null stands for a failed decode
 * as well as a failed allocation.
 */
#include "platform/sdl/window_icon.h"

#include <cstring>

#include "platform/icon_image.h"

namespace platform {

SDL_Surface* DecodeWindowIcon(std::span<const uint8_t> ico) {
    const std::optional<IconImage> icon = DecodeIcon(ico);
    if (!icon) return nullptr;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, icon->width, icon->height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return nullptr;
    // SDL sets the pitch, in bytes, and it may exceed width * 4, so one copy of everything could
    // skew the rows.
    for (int y = 0; y < icon->height; ++y)
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(y) * surface->pitch,
                    icon->argb.data() + size_t(y) * size_t(icon->width),
                    size_t(icon->width) * sizeof(uint32_t));
    return surface;
}

}  // namespace platform
