// quarn-png.so: libpng's encoder behind QuarnPngEncode (png_plugin_entry.h).
#include "encode/png_plugin_entry.h"

#include <png.h>

#include <csetjmp>

namespace {

// libpng carries a single user pointer, so the callback and its sink travel together in this
// struct.
struct Output {
    PngAppend append;
    void* sink;
};

void Append(png_structp png, png_bytep data, size_t size) {
    const auto* output = static_cast<const Output*>(png_get_io_ptr(png));
    output->append(output->sink, data, size);
}

// Passing a null flush function instead would select libpng's default, which treats the user
// pointer as a FILE.
void NoFlush(png_structp) {}

// libpng would print its own line; the caller says what failed.
[[noreturn]] void Abandon(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Warnings are dropped and encoding carries on.
void Ignore(png_structp, png_const_charp) {}

}  // namespace

// libpng reports errors by longjmp; nothing with a destructor lives here.
extern "C" int QuarnPngEncode(int width, int height, int channels, const uint8_t* const* rows,
                              int level, PngAppend append, void* sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Abandon, Ignore);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // info is also null when png is, so one test covers both failures.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return pngOutOfMemory;
    }
    // Set before setjmp and left unchanged, so it is still valid after a jump; libpng keeps its
    // address until the write struct is destroyed.
    Output output{append, sink};
    // An error in a libpng call below lands here with a nonzero value. Pieces already handed to
    // append stay with the sink.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return pngEncoderFailed;
    }
    png_set_write_fn(png, &output, Append, NoFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rows[y]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return pngEncoded;
}
