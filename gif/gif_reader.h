// GIF files (87a, 89a, any version bytes) reduced to their first image: its
// size, a 256-entry RGB palette and one 8-bit index per pixel.
//
// Accepts: the signature "GIF" with any version, a global and/or local colour
// table (the local one wins), any extensions before the first image (read and
// ignored), interlaced and progressive images, images smaller than the screen
// or at an offset (the offset is dropped), no colour table at all
// (paletteCount 0, all-zero palette). Nothing after the first image is read.
// Refuses (no image): a wrong signature; a trailer or unknown block before the
// first image; a file that ends before the image data, inside an extension,
// a descriptor or a colour table; an image the LZW decoder refuses (see
// lzw_decoder.h). A file that ends inside the image data still decodes: the
// missing pixels are index 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gif/decoded_image.h"

// Null when the bytes hold no decodable first image.
std::unique_ptr<DecodedImage> DecodeGif(std::span<const uint8_t> bytes);

// The parsed file; everything below lives only while DecodeGif runs.
struct GifPalette {
    int32_t count = 0;
    uint8_t entries[256 * 3] = {};
};

struct ScreenDescriptor {
    int32_t screenWidth = 0, screenHeight = 0;
    int32_t hasGlobalTable = 0, colourResolution = 0, globalSorted = 0, globalTableBits = 0;
    int32_t backgroundIndex = 0, aspectRatio = 0;
    GifPalette globalPalette;
};

struct ImageDescriptor {
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t hasLocalTable = 0, interlaced = 0, localSorted = 0, reservedFlag = 0,
            localTableBits = 0;
    GifPalette localPalette;
    std::optional<std::vector<uint8_t>> pixels;  // none until decoded, or when refused
};

struct ExtensionBlock {
    int32_t label = 0;
    std::vector<std::vector<uint8_t>> subBlocks;  // each without its size byte
};

struct GifBlock {
    int32_t type = 0;  // the introducer byte
    std::unique_ptr<ImageDescriptor> image;
    std::unique_ptr<ExtensionBlock> extension;
};

struct GifFile {
    char signature[6] = {'G', 'I', 'F', '8', '7', 'a'};
    ScreenDescriptor screen;
    // The extensions before the first image, then the image's block.
    std::vector<std::unique_ptr<GifBlock>> blocks;
};

// Each reader takes the bytes from its first byte to the end of the file,
// sets `consumed` and returns false when the bytes end before it is done.
void ParseGif(std::span<const uint8_t> bytes, GifFile& gifFile);
bool ReadScreenDescriptor(std::span<const uint8_t> bytes, ScreenDescriptor& screen,
                          size_t& consumed);
bool ReadColourTable(std::span<const uint8_t> bytes, GifPalette& palette, size_t& consumed);
bool ReadBlock(std::span<const uint8_t> bytes, GifBlock& block, size_t& consumed);
bool ReadExtension(std::span<const uint8_t> bytes, ExtensionBlock& extension, size_t& consumed);
bool ReadImageDescriptor(std::span<const uint8_t> bytes, ImageDescriptor& image, size_t& consumed);
