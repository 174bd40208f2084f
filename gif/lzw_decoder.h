// LZW image data of one GIF image: the minimum-code-size byte, then data
// sub-blocks carrying variable-width codes packed least-significant bit first.
//
// Accepts: minimum code sizes 0..11 (code widths up to 12 bits), streams with
// or without a leading clear code, deferred clear codes (a full table simply
// stops growing), data that ends early (every missing byte reads as 0, so the
// remaining pixels come out as index 0).
// Refuses (the image gets no pixels): a missing minimum-code-size byte, a
// minimum code size above 11, more than maxImagePixels pixels.
// Corrupt codes (an undefined table code, an over-long prefix chain, an end
// code before the row's last byte) only cut the current row short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct ImageDescriptor;  // gif/gif_file.h

// Largest width * height decoded. Width and height are 16-bit, so a header
// of a few bytes could ask for 4G pixels; a short stream legitimately decodes
// to a large all-zero image, so the data size cannot bound it. 2^24 pixels
// (16 MiB, e.g. 4096 x 4096) is far above every picture the program shows.
inline constexpr int64_t maxImagePixels = int64_t{1} << 24;

// Marks "no code" for prevCode and an undefined prefix entry; above every
// 12-bit code.
inline constexpr int32_t noCode = 4098;

inline constexpr int32_t lzwTableSize = 4096;
inline constexpr int32_t maxCodeSize = 12;

// codeMasks[n] = 2^n - 1, indexed by the code width.
extern const uint32_t codeMasks[maxCodeSize + 1];

// The decoder state of one image; carried across DecodeRow calls so a string
// that does not fit in one row continues at the start of the next.
struct LzwDecoder {
    int32_t minCodeSize;
    int32_t clearCode;
    int32_t endCode;
    int32_t codeCounter;  // the code just read defines entry codeCounter - 2
    int32_t codeSize;     // bits, minCodeSize + 1 .. 12
    int32_t codeLimit;    // 2^codeSize
    int32_t prevCode;     // noCode when there is none
    int32_t stackCount;   // pending output bytes on stack
    int32_t bitCount;
    uint32_t bitBuffer;  // the next code in the lowest bits
    int32_t endOfData;   // 1 once the terminator (or the end of the bytes) is reached
    int32_t subBlockPos;
    int32_t subBlockSize;
    uint8_t subBlock[256];
    uint8_t stack[lzwTableSize];  // next byte to emit on top (highest index)
    uint8_t suffix[lzwTableSize];
    int32_t prefix[lzwTableSize];  // noCode = entry not defined
};

// Decodes the image data at the start of `data` (the minimum-code-size byte)
// into image.pixels (width * height indices, display order; interlaced rows
// are put in place). Leaves image.pixels empty when the image is refused.
// Returns the bytes consumed, terminator included when it was present.
size_t DecodeImageData(std::span<const uint8_t> data, ImageDescriptor& image);

// Fills `row` completely unless a corrupt code cuts it short. `data` starts at
// the current data position; returns the data bytes consumed (sub-block size
// bytes included).
size_t DecodeRow(std::span<const uint8_t> data, LzwDecoder& decoder, std::span<uint8_t> row);

// Reads the rest of the image's sub-blocks up to and including the terminator.
size_t SkipDataSubBlocks(std::span<const uint8_t> data, LzwDecoder& decoder);
