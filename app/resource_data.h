// The program's own RT_RCDATA resources, as spans that know their size, and
// the pictures among them decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "gif/decoded_image.h"

enum class ResourceStatus { loaded, notFound, notLoaded };

struct ResourceData {
    ResourceStatus status;
    std::span<const uint8_t> bytes;  // empty unless loaded
};

// FindResourceA in the program's module, then LoadResource; the loaded
// address is the first byte and SizeofResource the length.
ResourceData LoadResourceData(const char* name);

// The GIF resource of that name, decoded; null when it is missing or is not
// a picture.
std::unique_ptr<DecodedImage> DecodeGifResource(const char* name);
