/*
 * Turns 16-bit frames into raw pixels, Y4M video or numbered PNG files, all behind CaptureWriter.
 * Each constructor prepares the tables and buffers for one frame size, and WriteFrame then reuses
 * them for every frame. The raw and Y4M writers gather the whole capture in one AtomicFile that
 * Finish commits, so Finish has to come last; the PNG writer commits a file per frame instead. The
 * enlarger wraps another writer and hands it scaled frames. Colour conversion goes through
 * RgbTable, indexed directly by the pixel value.
 */
#include "tools/frame_writers.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "art/atomic_file.h"
#include "tools/tool_common.h"

namespace {

// Repeats the field's own bits downwards until 8 are filled, so that 0 stays 0 and a full field
// becomes 255. For example, 5-bit 16 is shifted to 128, then 128 >> 5 = 4 is merged in, giving
// 132; 5-bit 31 gives 248 | 7 = 255.
uint32_t Widen(uint32_t field, int width) {
    uint32_t value = field << (8 - width);
    for (int filled = width; filled < 8; filled += width) value |= value >> width;
    return value & 0xFF;
}

size_t PixelCount(const CaptureFormat& format) {
    return static_cast<size_t>(format.width) * static_cast<size_t>(format.height);
}

// Writes the pixels with no header or frame marks, so a reader has to know the size and pixel
// format already.
class RawWriter final : public CaptureWriter {
  public:
    RawWriter(const std::string& path, const CaptureFormat& format)
        : file_(path), pixels_(PixelCount(format)) {}

    void WriteFrame(const uint16_t* pixels) override {
        static_assert(std::endian::native == std::endian::little, "pixels are written as stored");
        file_.Write(pixels, pixels_ * 2);
    }
    void Finish() override { file_.Commit(); }

  private:
    AtomicFile file_;
    size_t pixels_;
};

// Converts all 65536 possible pixel values once, in the constructor, leaving one table lookup per
// pixel for each frame. Chroma is kept at full resolution (C444), hence three planes of pixels_
// bytes each.
class Y4mWriter final : public CaptureWriter {
  public:
    Y4mWriter(const std::string& path, const CaptureFormat& format)
        : file_(path), pixels_(PixelCount(format)), planes_(3 * pixels_) {
        const RgbTable rgb(format.rgb555);
        // The counter is wider than a pixel: a 16-bit one would wrap to 0 and the loop would not
        // end.
        for (uint32_t p = 0; p < 65536; ++p) yuv_[p] = Yuv(rgb[static_cast<uint16_t>(p)]);
        const std::string header =
            "YUV4MPEG2 W" + std::to_string(format.width) + " H" + std::to_string(format.height) +
            " F" + std::to_string(format.fpsNumerator) + ":" +
            std::to_string(format.fpsDenominator) + " Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
        file_.Write(header.data(), header.size());
    }

    // Splits each packed table entry over three planes that lie one after another in planes_, the
    // Y, U, V order in which the file wants them.
    void WriteFrame(const uint16_t* pixels) override {
        uint8_t* y = planes_.data();
        uint8_t* u = y + pixels_;
        uint8_t* v = u + pixels_;
        for (size_t i = 0; i < pixels_; ++i) {
            const uint32_t c = yuv_[pixels[i]];
            y[i] = static_cast<uint8_t>(c);
            u[i] = static_cast<uint8_t>(c >> 8);
            v[i] = static_cast<uint8_t>(c >> 16);
        }
        file_.Write("FRAME\n", 6);
        file_.Write(planes_.data(), planes_.size());
    }
    void Finish() override { file_.Commit(); }

  private:
    // BT.601, limited range, in the usual 8-bit integer form.
    static uint32_t Yuv(uint32_t rgb) {
        const int r = static_cast<int>(rgb >> 16), g = static_cast<int>(rgb >> 8 & 0xFF),
                  b = static_cast<int>(rgb & 0xFF);
        // White sums to 220 * 255 + 128 = 56228, which is 219 after the shift, so Y is 235; black
        // gives 16. U and V stay within 16 to 240 in the same way, even where the sum is negative.
        // All three therefore fit a byte and can be packed below without masking.
        const int y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
        const int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
        const int v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
        return static_cast<uint32_t>(y | u << 8 | v << 16);
    }

    AtomicFile file_;
    size_t pixels_;
    std::vector<uint8_t> planes_;
    // Y in the low byte, then U, then V.
    std::array<uint32_t, 65536> yuv_;
};

// libpng does not allow an error handler to return, so this jumps back to the setjmp in EncodePng.
void ThrowPngError(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void IgnorePngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; nothing with a destructor lives here.
bool EncodePng(std::FILE* file, int width, int height, const std::vector<png_bytep>& rows) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowPngError, IgnorePngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // When png is null, info is null too, and the short circuit keeps setjmp from touching a null
    // png. A later libpng error lands here again with setjmp returning 1, so one branch cleans up
    // after both kinds of failure. Neither pointer is changed after setjmp, which keeps their
    // values defined after the jump.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // The fastest zlib level: larger files in exchange for less time per frame.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes one file per frame, numbered from 1: for shot.png or plain shot the first is
// shot-000001.png.
class PngWriter final : public CaptureWriter {
  public:
    PngWriter(const std::string& path, const CaptureFormat& format)
        : stem_(path.ends_with(".png") ? path.substr(0, path.size() - 4) : path),
          format_(format),
          rgbTable_(format.rgb555),
          rgb_(3 * PixelCount(format)) {
        // The row pointers lead into rgb_ and are built only once, so rgb_ must never be resized
        // afterwards.
        for (int y = 0; y < format.height; ++y)
            rows_.push_back(rgb_.data() + static_cast<size_t>(y) * format.width * 3);
    }

    void WriteFrame(const uint16_t* pixels) override {
        for (size_t i = 0, n = PixelCount(format_); i < n; ++i) {
            const uint32_t c = rgbTable_[pixels[i]];
            rgb_[3 * i] = static_cast<uint8_t>(c >> 16);
            rgb_[3 * i + 1] = static_cast<uint8_t>(c >> 8);
            rgb_[3 * i + 2] = static_cast<uint8_t>(c);
        }
        char number[16];
        std::snprintf(number, sizeof number, "-%06llu.png",
                      static_cast<unsigned long long>(++frames_));
        const std::string target = stem_ + number;
        // The image is written under a temporary path and takes its final name only at Commit,
        // after encoding and closing have both succeeded.
        TemporaryPath temporary(target);
        std::FILE* file = std::fopen(temporary.Path().c_str(), "wb");
        if (file == nullptr) temporary.Fail("cannot create", errno);
        const bool encoded = EncodePng(file, format_.width, format_.height, rows_);
        // fclose comes first in the condition so that the file is closed even when encoding
        // failed. Its result matters as well, since buffered data may only be written at that
        // point.
        if (std::fclose(file) != 0 || !encoded) throw ToolError("cannot write " + target);
        temporary.Commit();
    }
    void Finish() override {}

  private:
    std::string stem_;
    CaptureFormat format_;
    RgbTable rgbTable_;
    std::vector<uint8_t> rgb_;
    std::vector<png_bytep> rows_;
    uint64_t frames_ = 0;
};

// Repeats each pixel factor times in both directions. The inner writer must have been opened for
// the enlarged size, because it takes its pixel count from its own format; width and height here
// are those of the incoming frame.
class Enlarger final : public CaptureWriter {
  public:
    Enlarger(std::unique_ptr<CaptureWriter> inner, int width, int height, int factor)
        : inner_(std::move(inner)),
          width_(width),
          height_(height),
          factor_(factor),
          large_(static_cast<size_t>(width) * factor * height * factor) {}

    void WriteFrame(const uint16_t* pixels) override {
        const size_t largeWidth = static_cast<size_t>(width_) * factor_;
        uint16_t* out = large_.data();
        for (int y = 0; y < height_; ++y) {
            const uint16_t* row = pixels + static_cast<size_t>(y) * width_;
            uint16_t* first = out;
            // With factor 3 a row "a b" becomes "a a a b b b"; the next loop copies that finished
            // row twice more below itself.
            for (int x = 0; x < width_; ++x) out = std::fill_n(out, factor_, row[x]);
            for (int copy = 1; copy < factor_; ++copy) out = std::copy_n(first, largeWidth, out);
        }
        inner_->WriteFrame(large_.data());
    }
    // Sound has to be handed on explicitly, or the inner writer would never receive it.
    void WriteSound(std::span<const int16_t> samples) override { inner_->WriteSound(samples); }
    void Finish() override { inner_->Finish(); }

  private:
    std::unique_ptr<CaptureWriter> inner_;
    int width_, height_, factor_;
    std::vector<uint16_t> large_;
};

}  // namespace

// Entries are 0xRRGGBB. The layouts differ in the width of green and thus in where red starts:
// 0xF800 is full red in 5-6-5, 0x7C00 in 5-5-5, where the top bit is ignored.
RgbTable::RgbTable(bool rgb555) {
    const int greenWidth = rgb555 ? 5 : 6;
    const int redShift = rgb555 ? 10 : 11;
    for (uint32_t p = 0; p < 65536; ++p) {
        const uint32_t r = Widen((p >> redShift) & 0x1F, 5);
        const uint32_t g = Widen((p >> 5) & ((1u << greenWidth) - 1), greenWidth);
        const uint32_t b = Widen(p & 0x1F, 5);
        rgb_[p] = r << 16 | g << 8 | b;
    }
}

std::unique_ptr<CaptureWriter> OpenRawWriter(const std::string& path, const CaptureFormat& format) {
    return std::make_unique<RawWriter>(path, format);
}

std::unique_ptr<CaptureWriter> OpenY4mWriter(const std::string& path, const CaptureFormat& format) {
    return std::make_unique<Y4mWriter>(path, format);
}

std::unique_ptr<CaptureWriter> OpenPngWriter(const std::string& path, const CaptureFormat& format) {
    return std::make_unique<PngWriter>(path, format);
}

std::unique_ptr<CaptureWriter> OpenEnlarger(std::unique_ptr<CaptureWriter> inner, int width,
                                            int height, int factor) {
    return std::make_unique<Enlarger>(std::move(inner), width, height, factor);
}
