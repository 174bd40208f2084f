/*
 * Builds a PNG in memory from packed RGB rows. EncodePng puts a filter byte before each row,
 * StoredZlib wraps the result as a zlib stream without compressing it, and PutChunk frames header,
 * data and end mark with length and checksum. Everything is appended to byte vectors, so the order
 * of the calls is the order in the file.
 */
#include "platform/sdl/png_encoder.h"

#include <algorithm>

#include "io/checksum.h"

namespace platform {
namespace {

// A stored block keeps its length in 16 bits.
constexpr size_t largestStoredBlock = 65535;

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
    PutBigEndian(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers the type and the data but not the length, hence the start taken after
    // the length was written.
    PutBigEndian(out, Crc32(std::span(out).subspan(start)));
}

// The zlib stream of `raw` in stored blocks.
std::vector<uint8_t> StoredZlib(std::span<const uint8_t> raw) {
    std::vector<uint8_t> out{0x78, 0x01};
    size_t at = 0;
    // Runs at least once, so empty input still gets the final block that a deflate stream must end
    // with. A 640x480 picture has 1921 * 480 = 922080 bytes here and takes 15 blocks.
    do {
        const size_t length = std::min(largestStoredBlock, raw.size() - at);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(uint8_t(length));
        out.push_back(uint8_t(length >> 8));
        // The length is followed by its complement, both low byte first, unlike the big-endian
        // numbers elsewhere in the file: 65535 is written FF FF 00 00.
        out.push_back(uint8_t(~length));
        out.push_back(uint8_t(~length >> 8));
        out.insert(out.end(), raw.begin() + long(at), raw.begin() + long(at + length));
        at += length;
    } while (at < raw.size());
    PutBigEndian(out, Adler32(raw));
    return out;
}

}  // namespace

// rgb must hold at least width * height * 3 bytes, as subspan does not check its range.
std::vector<uint8_t> EncodePng(int width, int height, std::span<const uint8_t> rgb) {
    const size_t rowBytes = size_t(width) * 3;
    // Each row behind filter type 0 (none).
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * size_t(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = rgb.subspan(size_t(y) * rowBytes, rowBytes);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> header;
    PutBigEndian(header, uint32_t(width));
    PutBigEndian(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace platform
