#include "encode/tga_writer.h"

#include <cstring>

#include "io/error.h"

std::vector<uint8_t> EncodeTga(const IndexedImage& image, const std::array<Rgb, 256>& palette) {
    if (image.width <= 0 || image.height <= 0 || image.width > 0xFFFF || image.height > 0xFFFF)
        throw QuarnError("TGA picture size out of range");
    const std::array<uint8_t, tgaHeaderSize> header = {
        0,  // no image identifier
        1,  // has a colour map
        1,  // colour-mapped, uncompressed
        0,
        0,  // first map entry
        0,
        1,   // 256 map entries
        24,  // bits per map entry
        0,
        0,
        0,
        0,  // x and y origin
        uint8_t(image.width),
        uint8_t(image.width >> 8),
        uint8_t(image.height),
        uint8_t(image.height >> 8),
        8,     // bits per pixel
        0x20,  // top-left origin, no alpha bits
    };
    std::vector<uint8_t> out(header.begin(), header.end());
    for (const Rgb& c : palette) out.insert(out.end(), {c.blue, c.green, c.red});
    out.insert(out.end(), image.pixels.begin(), image.pixels.end());
    // Footer: no extension area, no developer directory, the signature.
    out.insert(out.end(), 8, 0);
    static constexpr char signature[] = "TRUEVISION-XFILE.";
    out.insert(out.end(), signature, signature + sizeof signature);
    return out;
}
