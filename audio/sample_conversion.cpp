#include "audio/sample_conversion.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Clamping the entry first keeps the product inside 32 bits for any entry
// (and lets the loop below vectorise); the result is that of the clamped product.
int16_t MixTo16(int32_t entry) {
  return int16_t(std::min(std::clamp(entry, -512, 512) * 64, 32767));
}

uint8_t MixTo8(int32_t entry) {
  return uint8_t(std::clamp(entry >> 2, -128, 127) + 128);
}

size_t ConvertMixBuffer(std::span<const int32_t> mix, int32_t bitsPerSample,
                        std::span<uint8_t> out) {
  if (bitsPerSample == 16) {
    const size_t count = std::min(mix.size(), out.size() / 2);
    const int32_t* const src = mix.data();
    uint8_t* const dst = out.data();
    for (size_t k = 0; k < count; ++k) {
      auto sample = uint16_t(MixTo16(src[k]));
      if constexpr (std::endian::native == std::endian::big) {
        sample = uint16_t(sample << 8 | sample >> 8);
      }
      std::memcpy(dst + 2 * k, &sample, 2);
    }
    return count;
  }
  if (bitsPerSample == 8) {
    const size_t count = std::min(mix.size(), out.size());
    for (size_t k = 0; k < count; ++k) out[k] = MixTo8(mix[k]);
    return count;
  }
  return 0;
}
