#include "encode/gif_writer.h"

#include <unordered_map>

#include "io/error.h"

namespace {

constexpr int minimumCodeSize = 8;
constexpr uint32_t clearCode = 1u << minimumCodeSize;  // 256
constexpr uint32_t endCode = clearCode + 1;            // 257
constexpr uint32_t firstFreeCode = clearCode + 2;      // 258
constexpr uint32_t lastCode = 4095;                    // 12-bit codes
constexpr int maximumCodeBits = 12;

void PutLittle16(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Codes packed least significant bit first, cut into data sub-blocks of up
// to 255 bytes.
class CodeStream {
  public:
    explicit CodeStream(std::vector<uint8_t>& out) : out_(out) {}

    void Put(uint32_t code, int bits) {
        accumulator_ |= code << pending_;
        pending_ += bits;
        while (pending_ >= 8) {
            PutByte(uint8_t(accumulator_));
            accumulator_ >>= 8;
            pending_ -= 8;
        }
    }

    void Finish() {
        if (pending_ > 0) PutByte(uint8_t(accumulator_));
        FlushBlock();
        out_.push_back(0);  // block terminator
    }

  private:
    void PutByte(uint8_t byte) {
        block_.push_back(byte);
        if (block_.size() == 255) FlushBlock();
    }
    void FlushBlock() {
        if (block_.empty()) return;
        out_.push_back(uint8_t(block_.size()));
        out_.insert(out_.end(), block_.begin(), block_.end());
        block_.clear();
    }

    std::vector<uint8_t>& out_;
    std::vector<uint8_t> block_;
    uint32_t accumulator_ = 0;
    int pending_ = 0;
};

// LZW over the indices. The encoder adds a table entry with every code it
// writes, one step ahead of a decoder, so the code width grows once the next
// free code no longer fits, and a clear is written in place of the entry that
// would take the last code.
void CompressIndices(const std::vector<uint8_t>& indices, CodeStream& stream) {
    std::unordered_map<uint32_t, uint32_t> table;  // (prefix << 8 | index) -> code
    uint32_t nextCode = firstFreeCode;
    int codeBits = minimumCodeSize + 1;
    auto reset = [&] {
        table.clear();
        nextCode = firstFreeCode;
        codeBits = minimumCodeSize + 1;
    };
    stream.Put(clearCode, codeBits);
    if (indices.empty()) {
        stream.Put(endCode, codeBits);
        return;
    }
    uint32_t prefix = indices[0];
    auto emit = [&](uint32_t code) {
        stream.Put(code, codeBits);
        if (nextCode >= (1u << codeBits) && codeBits < maximumCodeBits) ++codeBits;
    };
    for (size_t i = 1; i < indices.size(); ++i) {
        const uint32_t key = prefix << 8 | indices[i];
        const auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        if (nextCode == lastCode) {
            stream.Put(clearCode, codeBits);
            reset();
        } else {
            table.emplace(key, nextCode++);
        }
        prefix = indices[i];
    }
    emit(prefix);
    stream.Put(endCode, codeBits);
}

}  // namespace

std::vector<uint8_t> EncodeGif(const IndexedImage& image, const std::array<Rgb, 256>& palette) {
    if (image.width <= 0 || image.height <= 0 || image.width > 0xFFFF || image.height > 0xFFFF)
        throw QuarnError("GIF picture size out of range");
    std::vector<uint8_t> out{'G', 'I', 'F', '8', '7', 'a'};
    PutLittle16(out, image.width);
    PutLittle16(out, image.height);
    out.push_back(0xF7);  // global table, 8-bit colour resolution, unsorted, 2^8 entries
    out.push_back(0);     // background index
    out.push_back(0);     // no aspect ratio
    for (const Rgb& c : palette) out.insert(out.end(), {c.red, c.green, c.blue});
    out.push_back(',');
    PutLittle16(out, 0);
    PutLittle16(out, 0);
    PutLittle16(out, image.width);
    PutLittle16(out, image.height);
    out.push_back(0);  // no local table, not interlaced
    out.push_back(minimumCodeSize);
    CodeStream stream(out);
    CompressIndices(image.pixels, stream);
    stream.Finish();
    out.push_back(';');
    return out;
}
