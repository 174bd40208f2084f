// Resources on builds without the SDK: a table the program supplies, made
// at build time from the files it embeds (cmake: quarn_embed).
//
//   extern "C" const unsigned char song[], song_end[];
//   std::span<const platform::EmbeddedResource> platform::ProgramResources() {
//       static const platform::EmbeddedResource table[] = {{RT_RCDATA, "#125", song, song_end}};
//       return table;
//   }
#pragma once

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

}  // namespace platform
