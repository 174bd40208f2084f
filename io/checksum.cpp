/*
 * Computes CRC-32 through a 256-entry table built at compile time, one lookup per byte, and
 * Adler-32 through two running sums reduced block by block.
 */
#include "io/checksum.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t adlerModulus = 65521;
// Adler-32's sums stay below 2^32 for this many bytes between reductions.
constexpr size_t adlerRun = 5552;

constexpr std::array<uint32_t, 256> crcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
    // This inversion undoes the one in the return, so an earlier result passed as `crc` carries on
    // seamlessly; the default 0 starts from all ones.
    crc = ~crc;
    for (const uint8_t byte : bytes) crc = crcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t Adler32(std::span<const uint8_t> bytes) {
    uint32_t a = 1, b = 0;
    while (!bytes.empty()) {
        const size_t run = std::min(adlerRun, bytes.size());
        for (const uint8_t byte : bytes.first(run)) {
            a += byte;
            b += a;
        }
        a %= adlerModulus;
        b %= adlerModulus;
        bytes = bytes.subspan(run);
    }
    return b << 16 | a;
}
