// The program's own RT_RCDATA resources, as spans that know their size.
#pragma once

#include <cstdint>
#include <span>

enum class ResourceStatus { loaded, notFound, notLoaded };

struct ResourceData {
    ResourceStatus status;
    std::span<const uint8_t> bytes;  // empty unless loaded
};

// FindResourceA in the program's module, then LoadResource; the loaded
// address is the first byte and SizeofResource the length.
ResourceData LoadResourceData(const char* name);
