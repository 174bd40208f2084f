/*
 * Builds a Windows icon file in memory from square 16-colour pictures. EncodeIco writes a 6-byte
 * header and a 16-byte directory entry per picture, encoding each picture as a bitmap on the way,
 * and appends the bitmaps afterwards in the same order. An entry holds its bitmap's size and
 * absolute offset, so the bitmap has to be encoded before its entry can be finished.
 */
#include "encode/ico_writer.h"

#include "io/error.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value);
    Put16(out, value >> 16);
}

// Rows of a bottom-up bitmap are padded to whole 32-bit words.
size_t RowBytes(int width, int bitsPerPixel) {
    // A 17-pixel row takes 12 bytes at 4 bits a pixel (68 bits, three words) and 4 bytes at 1 bit.
    return (size_t(width) * bitsPerPixel + 31) / 32 * 4;
}

// BITMAPINFOHEADER (height doubled for colour + mask), 16 colours, the 4-bit
// colour rows and the 1-bit transparency mask rows, both bottom-up.
std::vector<uint8_t> EncodeDib(const IconImage& icon) {
    const IndexedImage& p = icon.picture;
    std::vector<uint8_t> out;
    Put32(out, 40);
    Put32(out, uint32_t(p.width));
    Put32(out, uint32_t(p.height * 2));
    Put16(out, 1);  // planes
    Put16(out, 4);  // bits per pixel
    Put32(out, 0);  // uncompressed
    Put32(out, uint32_t((RowBytes(p.width, 4) + RowBytes(p.width, 1)) * p.height));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 0);
    for (const Rgb& c : icon.colours) out.insert(out.end(), {c.blue, c.green, c.red, 0});
    for (int y = p.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(RowBytes(p.width, 4), 0);
        // Two pixels share a byte, the left one in the high half: x = 5 lands in the low half of
        // byte 2.
        for (int x = 0; x < p.width; ++x)
            row[x / 2] |= uint8_t((p.At(x, y) & 15) << (x % 2 ? 0 : 4));
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = p.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(RowBytes(p.width, 1), 0);
        // A set mask bit makes the pixel transparent. The leftmost pixel takes the top bit, so x =
        // 10 sets 0x20 in byte 1.
        for (int x = 0; x < p.width; ++x)
            if (p.At(x, y) == 0) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

std::vector<uint8_t> EncodeIco(const std::vector<IconImage>& images) {
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);  // icon
    Put16(out, uint32_t(images.size()));
    std::vector<std::vector<uint8_t>> dibs;
    // The first bitmap follows the whole directory: with two pictures it starts at 6 + 32 = 38.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (const IconImage& icon : images) {
        // The directory keeps each side in one byte, where 0 would stand for 256.
        if (icon.picture.width != icon.picture.height || icon.picture.width < 1 ||
            icon.picture.width > 255)
            throw QuarnError("icon images must be square, 1..255 pixels");
        dibs.push_back(EncodeDib(icon));
        out.push_back(uint8_t(icon.picture.width));
        out.push_back(uint8_t(icon.picture.height));
        out.push_back(16);  // colours
        out.push_back(0);
        Put16(out, 1);  // planes
        Put16(out, 4);  // bits per pixel
        Put32(out, uint32_t(dibs.back().size()));
        Put32(out, offset);
        offset += uint32_t(dibs.back().size());
    }
    for (const auto& dib : dibs) out.insert(out.end(), dib.begin(), dib.end());
    return out;
}
