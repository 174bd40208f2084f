// A walk over a GIF's LZW code stream that reports how full the decoder's
// code table gets.
#pragma once

#include <cstdint>
#include <algorithm>
#include <span>
#include <vector>

struct CodeStreamWalk {
    bool ended = false;    // an end code was found
    int clears = 0;        // clear codes, the leading one included
    int largestTable = 0;  // most entries the decoder's table ever held
};

// Follows the code widths exactly as a decoder does (an entry per code after
// the first since the last clear, one more bit once the table reaches the
// next power of two). `data` starts at the LZW minimum code size byte.
inline CodeStreamWalk WalkCodeStream(std::span<const uint8_t> data) {
    CodeStreamWalk walk;
    const int minimum = data[0];
    std::vector<uint8_t> stream;
    for (size_t i = 1; i < data.size() && data[i] != 0; i += data[i] + 1u)
        stream.insert(stream.end(), data.begin() + i + 1,
                      data.begin() + std::min(data.size(), i + 1 + data[i]));
    const int clearCode = 1 << minimum, endCode = clearCode + 1;
    int bits = minimum + 1, next = clearCode + 2;
    bool first = true;
    size_t bitPosition = 0;
    while (bitPosition + bits <= stream.size() * 8) {
        int code = 0;
        for (int b = 0; b < bits; ++b, ++bitPosition)
            code |= ((stream[bitPosition / 8] >> (bitPosition % 8)) & 1) << b;
        if (code == clearCode) {
            ++walk.clears;
            bits = minimum + 1, next = clearCode + 2, first = true;
            continue;
        }
        if (code == endCode) {
            walk.ended = true;
            break;
        }
        if (!first && next < 4096) ++next;
        first = false;
        walk.largestTable = std::max(walk.largestTable, next);
        if (next == (1 << bits) && bits < 12) ++bits;
    }
    return walk;
}
