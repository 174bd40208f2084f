// A small GIF writer for the tests: builds files block by block and encodes
// LZW exactly as the decoder reads it (same code-width growth), with knobs
// for the stream shapes the decoder must handle. Test support only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace gif_test {

// Packs codes into data sub-blocks, tracking the code width the way a
// decoder does: every code counts, a clear code resets, widths grow to 12.
class CodeStream {
  public:
    CodeStream(int minCodeSize, int subBlockSize = 255);
    void Emit(int code);
    int clearCode() const { return 1 << minCodeSize_; }
    int endCode() const { return clearCode() + 1; }
    int codeSize() const { return codeSize_; }
    // The minimum-code-size byte, the sub-blocks and (optionally) the terminator.
    std::vector<uint8_t> Finish(bool terminate = true);

  private:
    int minCodeSize_, subBlockSize_;
    int codeCounter_, codeSize_, codeLimit_;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    std::vector<uint8_t> packed_;
};

struct LzwOptions {
    bool leadingClear = true;
    // false: once entry 4095 is defined keep coding with the full table and
    // never send a clear code (a deferred clear).
    bool resetWhenFull = true;
    int subBlockSize = 255;
};

// Image data for `indices` (in stream order), all below 2^minCodeSize.
std::vector<uint8_t> LzwEncode(std::span<const uint8_t> indices, int minCodeSize,
                               const LzwOptions& options = {});

// Display order to the order an interlaced image stores its rows.
std::vector<uint8_t> InterlaceRows(std::span<const uint8_t> pixels, int width, int height);

struct ImageSpec {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<uint8_t> localTable{};  // RGB triples, 2^n entries, empty for none
    int minCodeSize = 8;
    std::vector<uint8_t> pixels{};  // display order
    LzwOptions lzw{};
};

// Colour tables of 2^bits entries with distinct, recognisable colours.
std::vector<uint8_t> MakeTable(int bits, uint8_t seed = 0);

class GifWriter {
  public:
    GifWriter& Header(int screenWidth, int screenHeight, std::span<const uint8_t> globalTable = {},
                      const char* version = "89a");
    GifWriter& Extension(int label, std::initializer_list<std::vector<uint8_t>> subBlocks);
    GifWriter& Image(const ImageSpec& image);
    // Descriptor and local table only; the image data is added by Raw.
    GifWriter& Descriptor(const ImageSpec& image);
    GifWriter& Raw(std::span<const uint8_t> bytes);
    GifWriter& Trailer();
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    void U16(int value);
    std::vector<uint8_t> bytes_;
};

// A deterministic pseudo-random generator (xorshift32) for images and noise.
class Random {
  public:
    explicit Random(uint32_t seed) : state_(seed ? seed : 1) {}
    uint32_t Next();
    uint32_t Below(uint32_t n) { return Next() % n; }

  private:
    uint32_t state_;
};

// Pixel patterns: smooth gradients with runs (good LZW strings) or noise.
std::vector<uint8_t> SmoothPixels(int width, int height, int colours, uint32_t seed);
std::vector<uint8_t> NoisePixels(int width, int height, int colours, uint32_t seed);

}  // namespace gif_test
