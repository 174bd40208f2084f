// The LZW image data decoded row by row with a prefix chain and a stack, as
// first written. It is the plain reference for DecodeImageData's fast path
// (tests/gif compares the two) and what that path hands over to for every
// stream it does not take: one with a corrupt code or an early end code,
// whose effects on the rows are defined here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "gif/lzw_format.h"

// Marks "no code" for prevCode and an undefined prefix entry; above every
// 12-bit code.
inline constexpr int32_t noCode = 4098;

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

// Decodes `data` (the sub-blocks after the minimum-code-size byte, which is
// minCodeSize, 0..11) into `pixels`, width * height bytes that are all 0, in
// display order: interlaced rows are put in place. Returns the data bytes
// consumed, terminator included when it was present.
size_t DecodeRows(std::span<const uint8_t> data, int32_t minCodeSize, int64_t width, int64_t height,
                  bool interlaced, std::span<uint8_t> pixels);

// Fills `row` completely unless a corrupt code cuts it short. `data` starts at
// the current data position; returns the data bytes consumed (sub-block size
// bytes included).
size_t DecodeRow(std::span<const uint8_t> data, LzwDecoder& decoder, std::span<uint8_t> row);

// Reads the rest of the image's sub-blocks up to and including the terminator.
size_t SkipDataSubBlocks(std::span<const uint8_t> data, LzwDecoder& decoder);
