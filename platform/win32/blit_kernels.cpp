#include "platform/win32/blit_kernels.h"

#include <cstring>

namespace platform {

void CopyPixels(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                size_t sourcePitch, size_t width, size_t height) {
    for (size_t row = 0; row < height; ++row)
        std::memcpy(destination + row * destinationPitch, source + row * sourcePitch,
                    width * sizeof(uint16_t));
}

void CopyPixelsKeyed(uint16_t* destination, size_t destinationPitch, const uint16_t* source,
                     size_t sourcePitch, size_t width, size_t height, uint16_t key) {
    for (size_t row = 0; row < height; ++row) {
        uint16_t* out = destination + row * destinationPitch;
        const uint16_t* in = source + row * sourcePitch;
        for (size_t column = 0; column < width; ++column) {
            if (in[column] != key) out[column] = in[column];
        }
    }
}

}  // namespace platform
