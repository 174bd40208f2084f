// The parsed records of a GIF file, shared by the container reader (which
// fills them) and the LZW decoder (which fills an image's pixels). They
// live only while DecodeGif runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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
