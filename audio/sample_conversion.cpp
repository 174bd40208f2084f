#include "audio/sample_conversion.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Samples per conversion step: a chunk of constant length vectorises.
constexpr size_t kChunk = 64;

void StoreLittleEndian(const int16_t* samples, size_t count, uint8_t* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, samples, 2 * count);
  } else {
    for (size_t k = 0; k < count; ++k) {
      out[2 * k] = uint8_t(samples[k]);
      out[2 * k + 1] = uint8_t(uint16_t(samples[k]) >> 8);
    }
  }
}

}  // namespace

// Clamping the entry first keeps the product inside 32 bits for any entry;
// the result is that of the clamped product.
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
    for (size_t k = 0; k < count; k += kChunk) {
      int16_t chunk[kChunk];
      const size_t n = std::min(kChunk, count - k);
      if (n == kChunk) {
        for (size_t j = 0; j < kChunk; ++j) chunk[j] = MixTo16(mix[k + j]);
      } else {
        for (size_t j = 0; j < n; ++j) chunk[j] = MixTo16(mix[k + j]);
      }
      StoreLittleEndian(chunk, n, out.data() + 2 * k);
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
