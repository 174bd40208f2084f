// Resources on builds without the SDK: a table the program supplies, made
// at build time from the files it embeds (cmake: quarn_embed).
//
//   extern "C" const unsigned char song[], song_end[];
//   std::span<const platform::EmbeddedResource> platform::ProgramResources() {
//       static const platform::EmbeddedResource table[] = {{RT_RCDATA, "#125", song, song_end}};
//       return table;
//   }
#pragma once

#include <cstdint>
#include <span>

#include "platform/win32/types.h"

namespace platform {

struct EmbeddedResource {
    LPCSTR type;  // RT_RCDATA, RT_GROUP_ICON, ... or a string
    LPCSTR name;  // MAKEINTRESOURCE(n), "#n" or a string
    const unsigned char* first;
    const unsigned char* end;  // one past the last byte
};

// Defined once, by the program: every executable that looks up resources
// links exactly one definition.
std::span<const EmbeddedResource> ProgramResources();

// For the core: the bytes of a resource found by FindResourceA (an HICON
// from LoadIconA is one too: it names the table entry); none for a null
// handle. Inline, so a window without an icon needs no resource table linked.
inline std::span<const uint8_t> ResourceBytes(const void* resource) {
    if (resource == nullptr) return {};
    const auto* entry = static_cast<const EmbeddedResource*>(resource);
    return {entry->first, entry->end};
}

}  // namespace platform
