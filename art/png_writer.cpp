/*
 * Encodes 8-bit RGB or RGBA pixels as a PNG and writes it to a path. WritePng checks the
 * dimensions, has EncodePng build the whole picture in memory, then hands the bytes to
 * WriteWholeFile. libpng's errors jump back into EncodePng, which frees the structs and throws
 * ArtError.
 */
#include "art/png_writer.h"

#include <png.h>

#include <csetjmp>

#include "art/art_error.h"
#include "art/whole_file.h"

namespace {

void Append(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void NoFlush(png_structp) {}

// libpng would print its own line; the caller's ArtError is the one line.
[[noreturn]] void Abandon(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void Ignore(png_structp, png_const_charp) {}

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& pixels,
                               PngChannels channels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Abandon, Ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        // Also reached with png null, which libpng's destroy call accepts.
        png_destroy_write_struct(&png, nullptr);
        throw ArtError("PNG: out of memory");
    }
    // Constructed before setjmp, so the error jump skips no constructor and the throw below still
    // destroys it.
    std::vector<uint8_t> bytes;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw ArtError("PNG: the encoder failed");
    }
    png_set_write_fn(png, &bytes, Append, NoFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == PngChannels::rgba ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // The enumerator's value is the bytes per pixel: 10 RGB pixels make a 30-byte row, without
    // padding.
    const size_t rowBytes = size_t(width) * static_cast<size_t>(channels);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + size_t(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace

void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              PngChannels channels) {
    const size_t rowBytes = size_t(width) * static_cast<size_t>(channels);
    // png_write_row gets only a pointer, so a vector shorter than this would be read past its end.
    if (width <= 0 || height <= 0 || pixels.size() != rowBytes * size_t(height))
        throw ArtError("PNG: pixel data does not match " + std::to_string(width) + "x" +
                       std::to_string(height));
    const std::vector<uint8_t> bytes = EncodePng(width, height, pixels, channels);
    WriteWholeFile(path, bytes.data(), bytes.size());
}
