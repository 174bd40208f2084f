// PNG output for stills and previews (8-bit RGB, libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgb: width * height * 3 bytes, top row first; written through AtomicFile
// ("-" is stdout). Throws ArtError, the one line a caller shows.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
