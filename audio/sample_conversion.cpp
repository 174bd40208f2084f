#include "audio/sample_conversion.h"

#include <algorithm>

int16_t MixTo16(int32_t entry) {
  return int16_t(std::clamp<int64_t>(int64_t{entry} * 64, -32768, 32767));
}

uint8_t MixTo8(int32_t entry) {
  return uint8_t(std::clamp(entry >> 2, -128, 127) + 128);
}

size_t ConvertMixBuffer(std::span<const int32_t> mix, int32_t bitsPerSample,
                        std::span<uint8_t> out) {
  if (bitsPerSample == 16) {
    const size_t count = std::min(mix.size(), out.size() / 2);
    for (size_t k = 0; k < count; ++k) {
      const auto sample = uint16_t(MixTo16(mix[k]));
      out[2 * k] = uint8_t(sample);
      out[2 * k + 1] = uint8_t(sample >> 8);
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
