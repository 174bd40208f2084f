// The icon decoder on any bytes: none, or an image of at most 256 pixels a
// side with one ARGB value per pixel.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/icon_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto icon = platform::DecodeIcon(std::span<const uint8_t>(data, size));
    if (!icon) return 0;
    if (icon->width < 1 || icon->height < 1 || icon->width > 256 || icon->height > 256 ||
        icon->argb.size() != size_t(icon->width) * size_t(icon->height))
        std::abort();
    return 0;
}
