// Shared between the core's own files; not for hosts or programs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/win32/resources.h"
#include "platform/win32/types.h"

namespace platform {

// Forgets every class, window, timer and message (a new run starts clean).
void ResetWindowManager();

// Resource names and types: an integer id (MAKEINTRESOURCE, or "#117"),
// or a string compared without regard to case.
bool SameResourceName(LPCSTR a, LPCSTR b);
bool EqualNoCase(std::string_view a, std::string_view b);

// The bytes of a resource found by FindResourceA (an HICON from LoadIconA is
// one too: it names the table entry); none for a null handle. Inline, so a
// window without an icon needs no resource table linked.
inline std::span<const uint8_t> ResourceBytes(const void* resource) {
    if (resource == nullptr) return {};
    const auto* entry = static_cast<const EmbeddedResource*>(resource);
    return {entry->first, entry->end};
}

// The module handle of the program; its value means nothing.
HMODULE ProgramModule();

}  // namespace platform
