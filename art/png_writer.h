// PNG output for stills, previews and the icon (8 bits a channel, libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class PngChannels { rgb = 3, rgba = 4 };

// pixels: width * height * channels bytes, top row first; written through
// AtomicFile ("-" is stdout). Throws ArtError, the one line a caller shows.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              PngChannels channels = PngChannels::rgb);
