#include "gif/lzw_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "gif/gif_file.h"
#include "gif/lzw_row_decoder.h"

namespace {

// Every read of up to 8 bytes, at most 7 past the last code byte or the last
// pixel, stays inside the buffers.
constexpr size_t readSlack = 8;

// The code bytes of the sub-blocks, one after another, then readSlack zeros.
// A size byte that runs past the bytes given counts as data ending there.
struct JoinedCodes {
    std::vector<uint8_t> bytes;
    size_t codeBytes = 0;  // without the slack
    size_t consumed = 0;   // sub-blocks and their size bytes, terminator included
};

JoinedCodes JoinSubBlocks(std::span<const uint8_t> data) {
    JoinedCodes joined;
    joined.bytes.reserve(data.size() + readSlack);
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t size = std::min<size_t>(data[pos], data.size() - pos - 1);
        ++pos;
        if (size == 0) break;
        joined.bytes.insert(joined.bytes.end(), data.begin() + pos, data.begin() + pos + size);
        pos += size;
    }
    joined.codeBytes = joined.bytes.size();
    joined.bytes.resize(joined.codeBytes + readSlack, 0);
    joined.consumed = pos;
    return joined;
}

uint64_t LoadLittleEndian64(const uint8_t* bytes) {
    uint64_t value;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, sizeof value);
    } else {
        value = 0;
        for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    }
    return value;
}

// target[0, length) = source[0, length), eight bytes at a time (up to 7
// written past the end). Each group is loaded before it is stored, so with
// the source at least `length` bytes before the target every byte comes out
// right; a code for the entry it defines (source exactly length - 1 before)
// gets its last byte wrong and fixes it itself.
void CopyString(uint8_t* target, const uint8_t* source, size_t length) {
    for (size_t i = 0; i < length; i += 8) {
        uint64_t group;
        std::memcpy(&group, source + i, sizeof group);
        std::memcpy(target + i, &group, sizeof group);
    }
}

// A table entry: its string is the `length` bytes at `start` of the output.
struct Entry {
    uint32_t start;
    uint32_t length;
};

// Decodes the joined codes into out[0, count) in stream order, out having
// readSlack bytes beyond count. Returns false, leaving out undefined, at the
// first code the row decoder treats as corrupt or as an end before the last
// pixel.
bool DecodeStream(const JoinedCodes& codes, int32_t minCodeSize, uint8_t* out, size_t count) {
    const uint32_t clearCode = 1u << minCodeSize;
    const uint8_t* bytes = codes.bytes.data();
    const uint64_t endBits = uint64_t{codes.codeBytes} * 8;
    // Entry lzwTableSize takes the definitions a full table no longer makes.
    Entry table[lzwTableSize + 1];
    uint64_t bitPos = 0;
    uint32_t codeSize = 0, codeLimit = 0, codeCounter = 0;
    const auto clear = [&] {
        codeCounter = clearCode + 2;
        codeSize = static_cast<uint32_t>(minCodeSize) + 1;
        codeLimit = 1u << codeSize;
    };
    clear();
    // The string just written ends at pos. The first code after a clear
    // defines entry endCode from it, an entry no code reads.
    uint32_t prevLength = 0;
    size_t pos = 0;
    while (pos < count) {
        // Past the last code byte every code is literal 0: the rest is 0.
        if (bitPos >= endBits) {
            std::memset(out + pos, 0, count - pos);
            return true;
        }
        const uint64_t window = LoadLittleEndian64(bytes + (bitPos >> 3)) >> (bitPos & 7);
        const auto code = static_cast<uint32_t>(window) & ((1u << codeSize) - 1);
        bitPos += codeSize;
        ++codeCounter;
        if (codeCounter > codeLimit && codeSize < maxCodeSize) {
            codeLimit <<= 1;
            ++codeSize;
        }
        if (code == clearCode) {
            clear();
            continue;
        }
        if (code == clearCode + 1) return false;  // the end code
        // The entry this code defines: the previous string and the first
        // byte of this one, which is the byte written right after it.
        const uint32_t newEntry = std::min<uint32_t>(codeCounter - 2, lzwTableSize);
        table[newEntry] = {static_cast<uint32_t>(pos) - prevLength, prevLength + 1};
        if (code < clearCode) {
            out[pos++] = static_cast<uint8_t>(code);
            prevLength = 1;
            continue;
        }
        if (code > newEntry) return false;  // not defined yet, nor the entry it defines
        const Entry string = table[code];
        const size_t length = std::min<size_t>(string.length, count - pos);
        CopyString(out + pos, out + string.start, length);
        if (code == newEntry && length == string.length) out[pos + length - 1] = out[string.start];
        prevLength = string.length;
        pos += string.length;
    }
    return true;
}

// Rows of an image decoded in stream order, put where an interlaced image
// shows them.
void PlaceInterlacedRows(std::span<const uint8_t> stream, size_t width, size_t height,
                         uint8_t* pixels) {
    const uint8_t* row = stream.data();
    for (const InterlacePass& pass : interlacePasses) {
        for (size_t y = static_cast<size_t>(pass.first); y < height; y += pass.step, row += width)
            std::memcpy(pixels + y * width, row, width);
    }
}

}  // namespace

size_t DecodeImageData(std::span<const uint8_t> data, ImageDescriptor& image) {
    image.pixels.reset();
    if (data.empty() || data[0] >= maxCodeSize) return 0;
    const int64_t width = image.width;
    const int64_t height = image.height;
    if (width < 0 || height < 0 || width * height > maxImagePixels) return 0;
    const auto count = static_cast<size_t>(width * height);
    const int32_t minCodeSize = data[0];
    const std::span<const uint8_t> subBlocks = data.subspan(1);
    if (count == 0) {  // no code is read, so no sub-block either
        image.pixels.emplace();
        return 1;
    }
    const JoinedCodes codes = JoinSubBlocks(subBlocks);
    // Room for the slack until decoded; dropping it keeps the allocation.
    std::vector<uint8_t>& pixels = image.pixels.emplace(count + readSlack, 0);
    bool decoded;
    if (!image.interlaced) {
        decoded = DecodeStream(codes, minCodeSize, pixels.data(), count);
    } else {
        std::vector<uint8_t> stream(count + readSlack);
        decoded = DecodeStream(codes, minCodeSize, stream.data(), count);
        if (decoded)
            PlaceInterlacedRows(std::span(stream).first(count), static_cast<size_t>(width),
                                static_cast<size_t>(height), pixels.data());
    }
    pixels.resize(count);
    if (decoded) return 1 + codes.consumed;
    std::fill(pixels.begin(), pixels.end(), uint8_t{0});
    return 1 + DecodeRows(subBlocks, minCodeSize, width, height, image.interlaced != 0, pixels);
}
