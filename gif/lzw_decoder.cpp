#include "gif/lzw_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "gif/gif_file.h"
#include "gif/lzw_row_decoder.h"
#include "platform/memory_pages.h"

namespace {

// Every read of up to 8 bytes, at most 7 past the last code byte or the last
// pixel, stays inside the buffers.
constexpr size_t readSlack = 8;

// The code bytes of the sub-blocks joined a window at a time, so that a
// picture of megabytes needs no joined copy of its data: the decoder reads
// codes from Bytes() below Limit() and then calls Advance, which keeps the
// bytes not read yet and joins the next sub-blocks after them. A size byte
// that runs past the bytes given counts as data ending there.
class CodeWindow {
  public:
    explicit CodeWindow(std::span<const uint8_t> data) : data_(data) { Fill(); }
    CodeWindow(const CodeWindow&) = delete;
    CodeWindow& operator=(const CodeWindow&) = delete;

    // The window's code bytes, then readSlack zeros.
    const uint8_t* Bytes() const { return bytes_; }
    // The bit position codes can be read below. At the last code byte it is
    // where the code bytes end: a code there reads the zeros after them.
    uint64_t Limit() const {
        if (ended_) return uint64_t{filled_} * 8;
        return filled_ > readSlack ? uint64_t{filled_ - readSlack} * 8 : 0;
    }
    bool Ended() const { return ended_; }
    // Drops the bytes before the one bitPos is in and joins more; returns
    // bitPos in the new window. Called once per window: kept out of line, so
    // that the decode loop keeps its state in registers (15 % faster).
    [[gnu::noinline]] uint64_t Advance(uint64_t bitPos) {
        const size_t drop = static_cast<size_t>(bitPos >> 3);
        std::memmove(bytes_, bytes_ + drop, filled_ - drop);
        filled_ -= drop;
        Fill();
        return bitPos & 7;
    }
    // Sub-blocks and their size bytes, terminator included: the bytes the
    // image data takes, read to its end when the pixels were done before.
    size_t Consumed() {
        while (!ended_) {
            pos_ += blockLeft_;
            blockLeft_ = 0;
            NextSubBlock();
        }
        return pos_;
    }

  private:
    static constexpr size_t windowBytes = size_t{4} << 10;

    // Opens the sub-block at pos_, or ends at the terminator or the end.
    void NextSubBlock() {
        if (pos_ >= data_.size()) {
            ended_ = true;
            return;
        }
        blockLeft_ = std::min<size_t>(data_[pos_], data_.size() - pos_ - 1);
        ++pos_;
        if (blockLeft_ == 0) ended_ = true;
    }

    void Fill() {
        while (filled_ < windowBytes && !ended_) {
            if (blockLeft_ == 0) {
                NextSubBlock();
                continue;
            }
            const size_t size = std::min(blockLeft_, windowBytes - filled_);
            std::memcpy(bytes_ + filled_, data_.data() + pos_, size);
            filled_ += size;
            pos_ += size;
            blockLeft_ -= size;
        }
        std::memset(bytes_ + filled_, 0, readSlack);
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;        // the next byte of data_ not joined
    size_t blockLeft_ = 0;  // code bytes of the current sub-block not joined
    bool ended_ = false;    // every code byte joined
    size_t filled_ = 0;
    uint8_t bytes_[windowBytes + readSlack];
};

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

// Decodes the codes into out[0, count) in stream order, out having
// readSlack bytes beyond count. Returns false, leaving out undefined, at the
// first code the row decoder treats as corrupt or as an end before the last
// pixel.
bool DecodeStream(CodeWindow& codes, int32_t minCodeSize, uint8_t* out, size_t count) {
    const uint32_t clearCode = 1u << minCodeSize;
    const uint8_t* bytes = codes.Bytes();
    uint64_t limit = codes.Limit();
    // Entry lzwTableSize takes the definitions a full table no longer makes.
    Entry table[lzwTableSize + 1];
    uint64_t bitPos = 0;
    // codeLimit is the count of codes after which the size grows; at the
    // largest size it can no longer be reached.
    uint32_t codeSize = 0, codeMask = 0, codeLimit = 0, codeCounter = 0;
    const auto clear = [&] {
        codeCounter = clearCode + 2;
        codeSize = static_cast<uint32_t>(minCodeSize) + 1;
        codeMask = (1u << codeSize) - 1;
        codeLimit = 1u << codeSize;
    };
    const auto grow = [&] {
        if (codeSize == maxCodeSize) {
            codeLimit = UINT32_MAX;
            return;
        }
        codeLimit <<= 1;
        ++codeSize;
        codeMask = codeMask << 1 | 1;
    };
    clear();
    // The string just written ends at pos. The first code after a clear
    // defines entry endCode from it, an entry no code reads.
    uint32_t prevLength = 0;
    size_t pos = 0;
    while (pos < count) {
        if (bitPos >= limit) [[unlikely]] {
            // Past the last code byte every code is literal 0: the rest is 0.
            if (codes.Ended()) {
                std::memset(out + pos, 0, count - pos);
                return true;
            }
            bitPos = codes.Advance(bitPos);
            limit = codes.Limit();
            continue;
        }
        const uint64_t window = LoadLittleEndian64(bytes + (bitPos >> 3)) >> (bitPos & 7);
        const auto code = static_cast<uint32_t>(window) & codeMask;
        // Two literals in a row, most codes of noise, from the one window
        // and with one pass of the loop's tests: noise decodes 19 % faster,
        // pictures of longer strings about 7 % slower.
        const auto next = static_cast<uint32_t>(window >> codeSize) & codeMask;
        if ((code | next) < clearCode && codeCounter + 2 <= codeLimit && pos + 2 <= count) {
            table[std::min<uint32_t>(codeCounter - 1, lzwTableSize)] = {
                static_cast<uint32_t>(pos) - prevLength, prevLength + 1};
            table[std::min<uint32_t>(codeCounter, lzwTableSize)] = {static_cast<uint32_t>(pos), 2};
            out[pos] = static_cast<uint8_t>(code);
            out[pos + 1] = static_cast<uint8_t>(next);
            pos += 2;
            prevLength = 1;
            codeCounter += 2;
            bitPos += 2 * codeSize;
            continue;
        }
        bitPos += codeSize;
        if (++codeCounter > codeLimit) [[unlikely]]
            grow();
        if (code - clearCode < 2) [[unlikely]] {
            if (code != clearCode) return false;  // the end code
            clear();
            continue;
        }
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

// `size` zero bytes in `bytes`, their memory backed first: the decoder
// writes every one of them.
void ResizeBacked(std::vector<uint8_t>& bytes, size_t size) {
    bytes.reserve(size);
    platform::BackPages(bytes.data(), size);
    bytes.resize(size);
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
    if (data.empty()) return 0;
    // Read once: the bytes may be a file mapping that another process
    // changes meanwhile, so a second read could differ from what was checked.
    const int32_t minCodeSize = data[0];
    if (minCodeSize >= maxCodeSize) return 0;
    const int64_t width = image.width;
    const int64_t height = image.height;
    if (width < 0 || height < 0 || width * height > maxImagePixels) return 0;
    const auto count = static_cast<size_t>(width * height);
    const std::span<const uint8_t> subBlocks = data.subspan(1);
    if (count == 0) {  // no code is read, so no sub-block either
        image.pixels.emplace();
        return 1;
    }
    CodeWindow codes(subBlocks);
    // Room for the slack until decoded; dropping it keeps the allocation.
    std::vector<uint8_t>& pixels = image.pixels.emplace();
    ResizeBacked(pixels, count + readSlack);
    bool decoded;
    if (!image.interlaced) {
        decoded = DecodeStream(codes, minCodeSize, pixels.data(), count);
    } else {
        std::vector<uint8_t> stream;
        ResizeBacked(stream, count + readSlack);
        decoded = DecodeStream(codes, minCodeSize, stream.data(), count);
        if (decoded)
            PlaceInterlacedRows(std::span(stream).first(count), static_cast<size_t>(width),
                                static_cast<size_t>(height), pixels.data());
    }
    pixels.resize(count);
    if (decoded) return 1 + codes.Consumed();
    std::fill(pixels.begin(), pixels.end(), uint8_t{0});
    return 1 + DecodeRows(subBlocks, minCodeSize, width, height, image.interlaced != 0, pixels);
}
