// PNG files (8 bits a channel) for stills, previews, the icon and capture's
// frames, encoded by quarn-png.so: libpng and zlib are loaded only by the
// commands that write PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/png_module_entry.h"

enum class PngChannels { rgb = 3, rgba = 4 };

// The module's encoder (QuarnPngEncode): a PngStatus. ToolError when the
// module does not load.
PngStatus EncodePng(int width, int height, PngChannels channels, const uint8_t* const* rows,
                    int level, PngAppend append, void* sink);

// pixels: width * height * channels bytes, top row first, deflated at the
// highest level; written through AtomicFile ("-" is stdout). Throws
// ToolError, the one line a caller shows.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              PngChannels channels = PngChannels::rgb);
