// PNG output for stills, previews and the icon (8 bits a channel, libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class PngChannels { rgb = 3, rgba = 4 };

// pixels: width * height * channels bytes, top row first. Throws ArtError.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              PngChannels channels = PngChannels::rgb);
