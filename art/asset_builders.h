// Builds every picture of the intro from its sources in resources/art/
// (drawing code compiled in, palette files and the pixel font read from the
// directory given), in the exact bytes that are committed in resources/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encode/indexed_image.h"

struct BuiltAsset {
    std::string name;  // file name in resources/
    std::vector<uint8_t> bytes;
};

// artDirectory: the folder holding font.txt and the *.pal files.
// Throws QuarnError when a source is missing or malformed.
std::vector<BuiltAsset> BuildAssets(const std::string& artDirectory);

// The picture behind one asset before encoding, for tests and previews.
// name: "background", "sprite", "font" or "texture".
struct ArtPicture {
    IndexedImage image;
    Palette palette;
};
ArtPicture DrawArtPicture(const std::string& artDirectory, const std::string& name);

// The program icon drawn at `size` x `size` pixels from the sources, as RGBA
// bytes (index 0 of the icon transparent), for the desktop's icon theme.
std::vector<uint8_t> DrawIconRgba(const std::string& artDirectory, int size);
