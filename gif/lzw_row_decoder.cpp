#include "gif/lzw_row_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

const uint32_t codeMasks[maxCodeSize + 1] = {0x000, 0x001, 0x003, 0x007, 0x00F, 0x01F, 0x03F,
                                             0x07F, 0x0FF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

namespace {

// What a clear code does: empty table, initial width. The bit reader, the
// sub-block and the pending stack are left alone.
void ClearTable(LzwDecoder& d) {
    std::fill(std::begin(d.prefix), std::end(d.prefix), noCode);
    d.codeCounter = d.endCode + 1;
    d.codeSize = d.minCodeSize + 1;
    d.codeLimit = 1 << d.codeSize;
    d.prevCode = noCode;
}

void ResetDecoder(LzwDecoder& d, int32_t minCodeSize) {
    d.minCodeSize = minCodeSize;
    d.clearCode = 1 << minCodeSize;
    d.endCode = d.clearCode + 1;
    ClearTable(d);
    d.stackCount = 0;
    d.bitCount = 0;
    d.bitBuffer = 0;
    d.endOfData = 0;
    d.subBlockPos = 0;
    d.subBlockSize = 0;
}

// The next byte of the code stream; `consumed` is 0 inside a sub-block and
// 1 + size when it loads the next one. Past the end every byte is 0.
uint8_t NextDataByte(std::span<const uint8_t> data, LzwDecoder& d, size_t& consumed) {
    consumed = 0;
    if (d.endOfData) return 0;
    if (d.subBlockPos != d.subBlockSize) return d.subBlock[d.subBlockPos++];
    // A new sub-block. Bytes that end before the terminator, or inside a
    // sub-block, count as data that ends there.
    if (data.empty()) {
        d.endOfData = 1;
        d.subBlockSize = 0;
        return 0;
    }
    const size_t available = std::min<size_t>(data[0], data.size() - 1);
    consumed = 1 + available;
    d.subBlockSize = static_cast<int32_t>(available);
    if (available == 0) {
        d.endOfData = 1;
        return 0;
    }
    std::memcpy(d.subBlock, data.data() + 1, available);
    d.subBlockPos = 1;
    return d.subBlock[0];
}

int32_t ReadCode(std::span<const uint8_t> data, LzwDecoder& d, size_t& consumed) {
    consumed = 0;
    while (d.bitCount < d.codeSize) {
        size_t used;
        const uint32_t byte = NextDataByte(data.subspan(consumed), d, used);
        consumed += used;
        d.bitBuffer |= byte << d.bitCount;
        d.bitCount += 8;
    }
    const int32_t code = static_cast<int32_t>(d.bitBuffer & codeMasks[d.codeSize]);
    d.bitBuffer >>= d.codeSize;
    d.bitCount -= d.codeSize;
    d.codeCounter += 1;
    if (d.codeCounter > d.codeLimit && d.codeSize < maxCodeSize) {
        d.codeLimit <<= 1;
        d.codeSize += 1;
    }
    return code;
}

// Follows prefix from `code` while above clearCode (at most 4096 links) and
// returns where it stops: the first byte of the code's string.
int32_t FirstByteOfCode(const int32_t* prefix, int32_t code, int32_t clearCode) {
    for (int32_t steps = 0; code > clearCode && code < lzwTableSize && steps < lzwTableSize;
         ++steps) {
        code = prefix[code];
    }
    return code;
}

// Emits pending bytes, top of the stack first, while the row has room.
void PopIntoRow(const LzwDecoder& d, int32_t& stackCount, std::span<uint8_t> row, size_t& j) {
    const size_t fits = std::min(static_cast<size_t>(stackCount), row.size() - j);
    for (const size_t rowEnd = j + fits; j < rowEnd;) row[j++] = d.stack[--stackCount];
}

// Pushes the string of table code `code` onto the stack, its first byte on
// top, and returns that first byte; -1 when the code is corrupt.
int32_t PushString(LzwDecoder& d, int32_t code, int32_t prevCode, int32_t& stackCount) {
    const int32_t newEntry = d.codeCounter - 2;
    int32_t w = code;
    if (d.prefix[code] == noCode) {
        // Not defined yet: only the entry this very code defines may
        // appear (KwKwK), standing for the previous string plus its
        // own first byte.
        if (code != newEntry) return -1;
        const auto byte = static_cast<uint8_t>(FirstByteOfCode(d.prefix, prevCode, d.clearCode));
        d.stack[stackCount++] = byte;
        d.suffix[newEntry] = byte;
        w = prevCode;
    }
    // A chain of 4094 links or more is longer than any table allows;
    // the cap also keeps the pushes inside the stack.
    constexpr int32_t maxLinks = lzwTableSize - 2;
    int32_t links = 0;
    while (w > d.clearCode && w < lzwTableSize && links < maxLinks) {
        d.stack[stackCount++] = d.suffix[w];
        w = d.prefix[w];
        ++links;
    }
    if (links >= maxLinks || w >= lzwTableSize) return -1;
    d.stack[stackCount++] = static_cast<uint8_t>(w);
    return w;
}

// Once the data has ended with no bits and no bytes pending, every code is
// literal 0: the rest of the image is index 0 and needs no decoding. Keeps a
// few bytes that announce a large image from costing a full decode.
bool OnlyZerosLeft(const LzwDecoder& d) {
    return d.endOfData && d.bitBuffer == 0 && d.stackCount == 0;
}

}  // namespace

size_t DecodeRow(std::span<const uint8_t> data, LzwDecoder& d, std::span<uint8_t> row) {
    const size_t length = row.size();
    size_t j = 0;
    size_t consumed = 0;
    int32_t stackCount = d.stackCount;
    int32_t prevCode = d.prevCode;
    PopIntoRow(d, stackCount, row, j);

    while (j < length) {
        size_t used;
        const int32_t code = ReadCode(data.subspan(consumed), d, used);
        consumed += used;
        if (code == d.endCode) {
            // An end code in the last byte's place completes the row; that
            // byte keeps what it had. Earlier, it cuts the row short.
            if (j + 1 != length) return consumed;
            j = length;
            continue;
        }
        if (code == d.clearCode) {
            ClearTable(d);
            prevCode = noCode;
            continue;
        }
        int32_t firstByte;
        if (code < d.clearCode) {
            firstByte = code;
            row[j++] = static_cast<uint8_t>(code);
        } else {
            firstByte = PushString(d, code, prevCode, stackCount);
            if (firstByte < 0) return consumed;
            PopIntoRow(d, stackCount, row, j);
        }
        const int32_t newEntry = d.codeCounter - 2;
        if (prevCode != noCode && newEntry < lzwTableSize) {
            d.prefix[newEntry] = prevCode;
            d.suffix[newEntry] = static_cast<uint8_t>(firstByte);
        }
        prevCode = code;
    }
    d.stackCount = stackCount;
    d.prevCode = prevCode;
    return consumed;
}

size_t SkipDataSubBlocks(std::span<const uint8_t> data, LzwDecoder& d) {
    if (d.subBlockSize == 0) return 0;
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t size = data[pos];
        pos = std::min(data.size(), pos + 1 + size);
        if (size == 0) break;
    }
    d.endOfData = 1;
    return pos;
}

size_t DecodeRows(std::span<const uint8_t> data, int32_t minCodeSize, int64_t width, int64_t height,
                  bool interlaced, std::span<uint8_t> pixels) {
    const auto decoder = std::make_unique<LzwDecoder>();
    ResetDecoder(*decoder, minCodeSize);
    size_t pos = 0;
    auto decodeRow = [&](int64_t y) {
        if (OnlyZerosLeft(*decoder)) return;  // the buffer is already zero
        const std::span<uint8_t> row(pixels.data() + y * width, static_cast<size_t>(width));
        pos += DecodeRow(data.subspan(pos), *decoder, row);
    };
    if (!interlaced) {
        for (int64_t y = 0; y < height; ++y) decodeRow(y);
    } else {
        for (const InterlacePass& pass : interlacePasses) {
            for (int64_t y = pass.first; y < height; y += pass.step) decodeRow(y);
        }
    }
    pos += SkipDataSubBlocks(data.subspan(pos), *decoder);
    return pos;
}
