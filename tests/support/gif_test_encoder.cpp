/*
 * Builds GIF files in memory, along with the palettes and pixels to fill them. GifWriter appends
 * blocks in the order of the calls, and Header starts the buffer afresh, so it has to come first.
 * For an image, the pixels are put in stored row order, LzwEncode turns them into codes, and
 * CodeStream packs those into sub-blocks that are appended after the descriptor. The pixel
 * patterns depend only on their arguments, so a seed gives the same image again.
 */
#include "tests/support/gif_test_encoder.h"

#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace gif_test {

// The two codes after the pixel values are clear and end. With a minimum size of 2 they are 4 and
// 5, the counter starts at 6, codes are 3 bits wide and the limit is 8.
CodeStream::CodeStream(int minCodeSize, int subBlockSize)
    : minCodeSize_(minCodeSize),
      subBlockSize_(subBlockSize),
      codeCounter_(clearCode() + 2),
      codeSize_(minCodeSize + 1),
      codeLimit_(1 << (minCodeSize + 1)) {}

void CodeStream::Emit(int code) {
    // Codes are packed from the lowest bit up. At most 7 bits wait from earlier calls, so a 12-bit
    // code makes 19 and fits the 32-bit buffer.
    bitBuffer_ |= static_cast<uint32_t>(code) << bitCount_;
    bitCount_ += codeSize_;
    while (bitCount_ >= 8) {
        packed_.push_back(static_cast<uint8_t>(bitBuffer_));
        bitBuffer_ >>= 8;
        bitCount_ -= 8;
    }
    // The clear code itself has gone out at the old width; only the codes after it use the reset
    // one.
    if (code == clearCode()) {
        codeCounter_ = clearCode() + 2;
        codeSize_ = minCodeSize_ + 1;
        codeLimit_ = 1 << codeSize_;
        return;
    }
    // The first code after a clear defines no entry in the decoder but is counted here, hence >
    // and not >=. With a minimum size of 2 the counter goes 7, 8, 9: the third code passes the
    // limit of 8, and the fourth is 4 bits wide. At 12 bits the width stops growing.
    if (++codeCounter_ > codeLimit_ && codeSize_ < 12) {
        codeLimit_ <<= 1;
        ++codeSize_;
    }
}

std::vector<uint8_t> CodeStream::Finish(bool terminate) {
    // The last bits go out as a byte padded with zeros at the top.
    if (bitCount_ > 0) packed_.push_back(static_cast<uint8_t>(bitBuffer_));
    bitBuffer_ = 0;
    bitCount_ = 0;
    std::vector<uint8_t> out{static_cast<uint8_t>(minCodeSize_)};
    // The step must be 1 to 255: each length is stored in one byte, and a step of 0 would never
    // advance.
    for (size_t pos = 0; pos < packed_.size(); pos += subBlockSize_) {
        const size_t n = std::min(packed_.size() - pos, static_cast<size_t>(subBlockSize_));
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), packed_.begin() + pos, packed_.begin() + pos + n);
    }
    if (terminate) out.push_back(0);
    return out;
}

// Greedy LZW: w is the code of the longest known string so far. When w plus the next pixel is
// unknown, w is sent, the longer string gets the next free code, and matching restarts from that
// pixel. Empty input gives just the optional clear code and the end code.
std::vector<uint8_t> LzwEncode(std::span<const uint8_t> indices, int minCodeSize,
                               const LzwOptions& options) {
    CodeStream stream(minCodeSize, options.subBlockSize);
    const int clear = stream.clearCode();
    std::unordered_map<uint32_t, int> table;
    int next = clear + 2;
    auto reset = [&] {
        table.clear();
        next = clear + 2;
    };
    if (options.leadingClear) stream.Emit(clear);
    if (!indices.empty()) {
        int w = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            const uint8_t k = indices[i];
            // The pixel fills the low 8 bits and the prefix code the bits above, so pairs never
            // collide: prefix 5 and pixel 3 give 1283.
            const uint32_t key = static_cast<uint32_t>(w) << 8 | k;
            if (auto it = table.find(key); it != table.end()) {
                w = it->second;
                continue;
            }
            stream.Emit(w);
            if (next < 4096) {
                table.emplace(key, next++);
            } else if (options.resetWhenFull) {
                // The decoder defines entry 4095 on this code; clear after it.
                stream.Emit(clear);
                reset();
            }
            w = k;
        }
        // The loop sends a string only when the next pixel breaks it, so the last one is still
        // pending here.
        stream.Emit(w);
    }
    stream.Emit(stream.endCode());
    return stream.Finish();
}

std::vector<uint8_t> InterlaceRows(std::span<const uint8_t> pixels, int width, int height) {
    std::vector<uint8_t> out;
    out.reserve(pixels.size());
    // Each pair is a first row and a step. Ten rows come out as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    const int passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    for (const auto& pass : passes) {
        for (int y = pass[0]; y < height; y += pass[1]) {
            out.insert(out.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
        }
    }
    return out;
}

std::vector<uint8_t> MakeTable(int bits, uint8_t seed) {
    std::vector<uint8_t> table;
    for (int i = 0; i < (1 << bits); ++i) {
        table.push_back(static_cast<uint8_t>(i * 7 + seed));
        // This component differs for each of up to 256 entries, so the colours stay distinct even
        // where the other two wrap.
        table.push_back(static_cast<uint8_t>(255 - i));
        table.push_back(static_cast<uint8_t>(i * 31 + seed * 3));
    }
    return table;
}

namespace {

// Inverts the size rule of colour tables: 12 bytes give 2 bits and 768 give 8.
int TableBits(size_t bytes) {
    for (int bits = 1; bits <= 8; ++bits) {
        if (bytes == 3u << bits) return bits;
    }
    throw std::invalid_argument("colour table size is not 3 * 2^n");
}

}  // namespace

void GifWriter::U16(int value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

GifWriter& GifWriter::Header(int screenWidth, int screenHeight,
                             std::span<const uint8_t> globalTable, const char* version) {
    bytes_.assign({'G', 'I', 'F'});
    bytes_.insert(bytes_.end(), version, version + std::strlen(version));
    U16(screenWidth);
    U16(screenHeight);
    // The top bit announces a global table and the low three hold its bits minus one, so a
    // four-colour table gives 0xF1.
    const uint8_t packed = globalTable.empty() ? 0x70 : 0xF0 | (TableBits(globalTable.size()) - 1);
    bytes_.insert(bytes_.end(), {packed, 0, 0});
    bytes_.insert(bytes_.end(), globalTable.begin(), globalTable.end());
    return *this;
}

GifWriter& GifWriter::Extension(int label, std::initializer_list<std::vector<uint8_t>> subBlocks) {
    bytes_.insert(bytes_.end(), {0x21, static_cast<uint8_t>(label)});
    for (const auto& block : subBlocks) {
        // A block may hold at most 255 bytes, and an empty one would write the 0 that ends the
        // extension.
        bytes_.push_back(static_cast<uint8_t>(block.size()));
        bytes_.insert(bytes_.end(), block.begin(), block.end());
    }
    bytes_.push_back(0);
    return *this;
}

GifWriter& GifWriter::Descriptor(const ImageSpec& image) {
    bytes_.push_back(0x2C);
    U16(image.left);
    U16(image.top);
    U16(image.width);
    U16(image.height);
    uint8_t packed = image.interlaced ? 0x40 : 0;
    if (!image.localTable.empty()) packed |= 0x80 | (TableBits(image.localTable.size()) - 1);
    bytes_.push_back(packed);
    bytes_.insert(bytes_.end(), image.localTable.begin(), image.localTable.end());
    return *this;
}

GifWriter& GifWriter::Image(const ImageSpec& image) {
    Descriptor(image);
    const std::vector<uint8_t> order =
        image.interlaced ? InterlaceRows(image.pixels, image.width, image.height) : image.pixels;
    return Raw(LzwEncode(order, image.minCodeSize, image.lzw));
}

GifWriter& GifWriter::Raw(std::span<const uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

GifWriter& GifWriter::Trailer() {
    bytes_.push_back(0x3B);
    return *this;
}

uint32_t Random::Next() {
    // Zero would map to itself for ever, which is why the constructor replaces a zero seed with 1.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

std::vector<uint8_t> SmoothPixels(int width, int height, int colours, uint32_t seed) {
    Random random(seed);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // About one pixel in 16 is shifted by 0 to 2, which breaks up the runs of five equal
            // pixels. The second number is drawn only for those pixels.
            const int wobble = random.Below(16) == 0 ? static_cast<int>(random.Below(3)) : 0;
            pixels[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>((x / 5 + y / 3 + wobble) % colours);
        }
    }
    return pixels;
}

std::vector<uint8_t> NoisePixels(int width, int height, int colours, uint32_t seed) {
    Random random(seed);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (auto& p : pixels) p = static_cast<uint8_t>(random.Below(colours));
    return pixels;
}

}  // namespace gif_test
