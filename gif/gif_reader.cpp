/*
 * Turns the bytes of a GIF into a DecodedImage holding its first picture. DecodeGif has ParseGif
 * fill a GifFile record by record, then takes pixels and palette out of it. The readers below work
 * on a span that starts at their own record and report the bytes used through `consumed`, which
 * the caller adds to its position, so they must run in file order. A false return ends parsing and
 * the unfinished block is dropped, while extensions stored earlier stay.
 */
#include "gif/gif_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gif/lzw_decoder.h"

namespace {

constexpr uint8_t extensionIntroducer = 0x21;
constexpr uint8_t imageIntroducer = 0x2C;
constexpr size_t signatureSize = 6;
constexpr size_t screenDescriptorSize = 7;
// Counted without the introducer byte, which ReadBlock strips before it calls the descriptor's
// reader.
constexpr size_t imageDescriptorSize = 9;

// Low byte first: 0x40 0x01 gives 0x140, that is 320. There is no bounds check here, so callers
// test the descriptor's full size first.
int32_t ReadU16(std::span<const uint8_t> bytes, size_t offset) {
    return bytes[offset] | (bytes[offset + 1] << 8);
}

int32_t Bit(uint8_t packed, int bit) { return (packed >> bit) & 1; }

// Reads the colour table of 2^bits entries that follows a descriptor when
// `present` is set; `consumed` (the descriptor's size so far) moves past it.
bool ReadTableAfter(std::span<const uint8_t> bytes, int32_t present, int32_t bits,
                    GifPalette& palette, size_t& consumed) {
    if (!present) return true;
    // `bits` is a 3-bit field plus 1, so 1 to 8, and the count runs from 2 to 256. That bound is
    // what keeps ReadColourTable's copy inside the 768 bytes of entries.
    palette.count = 1 << bits;
    size_t tableSize;
    if (!ReadColourTable(bytes.subspan(consumed), palette, tableSize)) return false;
    consumed += tableSize;
    return true;
}

GifBlock* FirstImageBlock(const GifFile& gifFile) {
    for (const auto& block : gifFile.blocks) {
        if (block->image) return block.get();
    }
    return nullptr;
}

}  // namespace

// The caller sets palette.count beforehand. `consumed` is the size the table needs, even when the
// bytes are too short and nothing is copied.
bool ReadColourTable(std::span<const uint8_t> bytes, GifPalette& palette, size_t& consumed) {
    consumed = 3 * static_cast<size_t>(palette.count);
    if (consumed > bytes.size()) return false;
    std::memcpy(palette.entries, bytes.data(), consumed);
    return true;
}

bool ReadScreenDescriptor(std::span<const uint8_t> bytes, ScreenDescriptor& screen,
                          size_t& consumed) {
    consumed = 0;
    if (bytes.size() < screenDescriptorSize) return false;
    // For example 0xF7 means a global table, colour resolution 8, unsorted and 8 table bits: 256
    // entries, so `consumed` ends at 7 + 768 = 775.
    const uint8_t packed = bytes[4];
    screen.screenWidth = ReadU16(bytes, 0);
    screen.screenHeight = ReadU16(bytes, 2);
    screen.hasGlobalTable = Bit(packed, 7);
    screen.colourResolution = ((packed >> 4) & 7) + 1;
    screen.globalSorted = Bit(packed, 3);
    screen.globalTableBits = (packed & 7) + 1;
    screen.backgroundIndex = bytes[5];
    screen.aspectRatio = bytes[6];
    consumed = screenDescriptorSize;
    return ReadTableAfter(bytes, screen.hasGlobalTable, screen.globalTableBits,
                          screen.globalPalette, consumed);
}

bool ReadExtension(std::span<const uint8_t> bytes, ExtensionBlock& extension, size_t& consumed) {
    consumed = 0;
    if (bytes.empty()) return false;
    extension.label = bytes[0];
    size_t pos = 1;
    while (pos < bytes.size()) {
        const size_t size = bytes[pos++];
        if (size == 0) {
            consumed = pos;
            return true;
        }
        // pos never exceeds bytes.size(), so the subtraction cannot wrap. A sub-block may end
        // exactly at the last byte; the loop then stops and the lacking terminator makes the read
        // fail.
        if (size > bytes.size() - pos) return false;
        extension.subBlocks.emplace_back(bytes.begin() + pos, bytes.begin() + pos + size);
        pos += size;
    }
    return false;  // no terminator before the end of the file
}

bool ReadImageDescriptor(std::span<const uint8_t> bytes, ImageDescriptor& image, size_t& consumed) {
    consumed = 0;
    if (bytes.size() < imageDescriptorSize) return false;
    const uint8_t packed = bytes[8];
    image.left = ReadU16(bytes, 0);
    image.top = ReadU16(bytes, 2);
    image.width = ReadU16(bytes, 4);
    image.height = ReadU16(bytes, 6);
    image.hasLocalTable = Bit(packed, 7);
    image.interlaced = Bit(packed, 6);
    image.localSorted = Bit(packed, 5);
    image.reservedFlag = Bit(packed, 4);
    image.localTableBits = (packed & 7) + 1;
    consumed = imageDescriptorSize;
    if (!ReadTableAfter(bytes, image.hasLocalTable, image.localTableBits, image.localPalette,
                        consumed))
        return false;
    if (consumed == bytes.size()) return false;  // no image data at all
    // A refused image still returns true, with `pixels` left empty. The block is complete as far
    // as parsing goes, and DecodeGif tests the pixels later.
    consumed += DecodeImageData(bytes.subspan(consumed), image);
    return true;
}

bool ReadBlock(std::span<const uint8_t> bytes, GifBlock& block, size_t& consumed) {
    consumed = 0;
    if (bytes.empty()) return false;
    block.type = bytes[0];
    size_t body = 0;
    bool complete = true;
    if (block.type == imageIntroducer) {
        block.image = std::make_unique<ImageDescriptor>();
        complete = ReadImageDescriptor(bytes.subspan(1), *block.image, body);
    } else if (block.type == extensionIntroducer) {
        block.extension = std::make_unique<ExtensionBlock>();
        complete = ReadExtension(bytes.subspan(1), *block.extension, body);
    }
    // An unknown type has no body, so it counts as one complete byte; ParseGif decides that it
    // ends the file.
    consumed = 1 + body;
    return complete;
}

void ParseGif(std::span<const uint8_t> bytes, GifFile& gifFile) {
    if (bytes.size() < signatureSize) return;
    std::memcpy(gifFile.signature, bytes.data(), signatureSize);
    if (std::memcmp(gifFile.signature, "GIF", 3) != 0) return;
    size_t pos = signatureSize;
    size_t used;
    if (!ReadScreenDescriptor(bytes.subspan(pos), gifFile.screen, used)) return;
    pos += used;
    for (;;) {
        auto block = std::make_unique<GifBlock>();
        if (!ReadBlock(bytes.subspan(pos), *block, used)) return;
        pos += used;
        if (block->type != extensionIntroducer && block->type != imageIntroducer) return;
        // Taken before the move below, which leaves `block` null.
        const bool isImage = block->type == imageIntroducer;
        gifFile.blocks.push_back(std::move(block));
        if (isImage) return;
    }
}

std::unique_ptr<DecodedImage> DecodeGif(std::span<const uint8_t> bytes) {
    // Every record is owned, so each return frees what was read; running
    // out of memory anywhere is no image.
    try {
        auto gifFile = std::make_unique<GifFile>();
        ParseGif(bytes, *gifFile);
        GifBlock* block = FirstImageBlock(*gifFile);
        // An image of zero width or height passes this test: its pixels are present but hold no
        // elements.
        if (!block || !block->image->pixels) return nullptr;
        ImageDescriptor& image = *block->image;
        // A local table that was read has at least 2 entries, so count 0 means there is none.
        // Without either table this picks the global palette with count 0.
        const GifPalette& palette =
            image.localPalette.count != 0 ? image.localPalette : gifFile->screen.globalPalette;
        auto result = std::make_unique<DecodedImage>();
        result->depth = 8;
        result->width = image.width;
        result->height = image.height;
        result->paletteCount = palette.count;
        // Copies all 768 bytes, not just paletteCount entries, so the zeros the palette was
        // initialised with fill the rest.
        std::memcpy(result->palette, palette.entries, sizeof result->palette);
        result->pixels = std::move(*image.pixels);
        return result;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
