// PNG files (8 bits a channel) for stills, previews, the icon and capture's
// frames, encoded by quarn-png.so: libpng and zlib are loaded only by the
// commands that write PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encode/png_plugin_entry.h"

enum class PngChannels { rgb = 3, rgba = 4 };

// The plugin's encoder (QuarnPngEncode): a PngStatus. QuarnError when the
// plugin does not load.
PngStatus EncodePng(int width, int height, PngChannels channels, const uint8_t* const* rows,
                    int level, PngAppend append, void* sink);

// pixels: width * height * channels bytes, top row first, deflated at the
// highest level; written through AtomicFile ("-" is stdout). Throws
// QuarnError, the one line a caller shows.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              PngChannels channels = PngChannels::rgb);
