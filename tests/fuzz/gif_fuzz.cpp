// DecodeGif on any bytes: a result must be self-consistent; the sanitizers
// catch the rest.
#include <cstdlib>

#include "gif/gif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = DecodeGif(std::span<const uint8_t>(data, size));
    if (image && (image->pixels.size() != static_cast<size_t>(image->width) * image->height ||
                  image->paletteCount > 256)) {
        std::abort();
    }
    return 0;
}
