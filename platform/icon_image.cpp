#include "platform/icon_image.h"

namespace platform {
namespace {

constexpr size_t directoryBytes = 6;
constexpr size_t entryBytes = 16;
constexpr size_t infoHeaderBytes = 40;
constexpr int maxIconSide = 256;

uint32_t Read16(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
uint32_t Read32(std::span<const uint8_t> b, size_t at) {
    return Read16(b, at) | Read16(b, at + 2) << 16;
}

// Bytes of one bottom-up row, padded to whole 32-bit words.
size_t RowBytes(int width, int bits) { return (size_t(width) * size_t(bits) + 31) / 32 * 4; }

// The DIB of the directory entry with the widest image.
std::optional<std::span<const uint8_t>> LargestImage(std::span<const uint8_t> ico) {
    if (ico.size() < directoryBytes || Read16(ico, 0) != 0 || Read16(ico, 2) != 1)
        return std::nullopt;
    const size_t count = Read16(ico, 4);
    if (count == 0 || ico.size() < directoryBytes + count * entryBytes) return std::nullopt;
    std::optional<std::span<const uint8_t>> best;
    int bestWidth = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = directoryBytes + i * entryBytes;
        const int width = ico[entry] == 0 ? maxIconSide : ico[entry];
        const size_t size = Read32(ico, entry + 8), offset = Read32(ico, entry + 12);
        if (offset > ico.size() || size > ico.size() - offset) return std::nullopt;
        if (width > bestWidth) {
            bestWidth = width;
            best = ico.subspan(offset, size);
        }
    }
    return best;
}

// ARGB of pixel (x, y) (y = 0 at the top) of an uncompressed DIB whose
// colour and mask rows have been checked to lie inside `dib`.
uint32_t Pixel(std::span<const uint8_t> dib, size_t colourRows, size_t maskRows, int bits,
               int width, int height, int x, int y) {
    const int row = height - 1 - y;  // rows are stored bottom-up
    const size_t colourRow = colourRows + size_t(row) * RowBytes(width, bits);
    if (bits == 32) {
        const size_t at = colourRow + size_t(x) * 4;
        return Read32(dib, at);  // B, G, R, A in memory: ARGB as a number
    }
    const size_t bit = size_t(x) * size_t(bits);
    const unsigned index = (dib[colourRow + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    const size_t colour = infoHeaderBytes + index * 4;
    const uint32_t rgb = Read32(dib, colour) & 0xFFFFFF;
    const size_t maskRow = maskRows + size_t(row) * RowBytes(width, 1);
    const bool transparent = (dib[maskRow + size_t(x) / 8] >> (7 - x % 8)) & 1;
    return transparent ? 0 : 0xFF000000u | rgb;
}

}  // namespace

std::optional<IconImage> DecodeIcon(std::span<const uint8_t> ico) {
    const std::optional<std::span<const uint8_t>> image = LargestImage(ico);
    if (!image || image->size() < infoHeaderBytes || Read32(*image, 0) != infoHeaderBytes)
        return std::nullopt;
    const std::span<const uint8_t> dib = *image;
    const int width = int(Read32(dib, 4)),
              height = int(Read32(dib, 8) / 2);  // colour rows + mask rows
    const int bits = int(Read16(dib, 14));
    if (width < 1 || height < 1 || width > maxIconSide || height > maxIconSide ||
        Read32(dib, 16) != 0)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 32) return std::nullopt;
    // A table shorter than the depth allows could be indexed past its end.
    const size_t colours = bits == 32 ? 0 : size_t{1} << bits;
    const size_t coloursUsed = Read32(dib, 32);
    if (bits != 32 && coloursUsed != 0 && coloursUsed != colours) return std::nullopt;
    const size_t colourRows = infoHeaderBytes + colours * 4;
    const size_t maskRows = colourRows + RowBytes(width, bits) * size_t(height);
    const size_t end = maskRows + (bits == 32 ? 0 : RowBytes(width, 1) * size_t(height));
    if (end > dib.size()) return std::nullopt;

    IconImage icon{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            icon.argb[size_t(y) * size_t(width) + size_t(x)] =
                Pixel(dib, colourRows, maskRows, bits, width, height, x, y);
    return icon;
}

}  // namespace platform
