/*
 * Turns the palettes, the pixel font and the drawing functions into finished asset files held in
 * memory. DrawArtPicture loads the sources for one name and returns the image with the palette it
 * was drawn from; BuildAssets passes such pairs to the GIF and TGA encoders and adds the icon.
 * Nothing is written to disk here, and sources are read afresh for each picture.
 */
#include "art/asset_builders.h"

#include "art/art.h"
#include "encode/gif_writer.h"
#include "encode/ico_writer.h"
#include "encode/tga_writer.h"
#include "io/error.h"
#include "io/whole_file.h"

namespace {

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

Palette LoadPalette(const std::string& artDirectory, const std::string& name) {
    // The path also goes to the parser, so that an error can name the file.
    const std::string path = artDirectory + "/" + name + ".pal";
    return ParsePalette(ReadText(path), path);
}

FontShapes LoadFontShapes(const std::string& artDirectory) {
    const std::string path = artDirectory + "/font.txt";
    return ParseFontText(ReadText(path), path);
}

}  // namespace

ArtPicture DrawArtPicture(const std::string& artDirectory, const std::string& name) {
    // The palette is read before the name is checked. "icon" has a palette but no branch below, so
    // it ends in the throw.
    ArtPicture art{IndexedImage(), LoadPalette(artDirectory, name)};
    if (name == "background")
        art.image = DrawBackground(LoadFontShapes(artDirectory), art.palette);
    else if (name == "sprite")
        art.image = DrawSprite(art.palette);
    else if (name == "font")
        art.image = DrawFontStrip(LoadFontShapes(artDirectory), art.palette);
    else if (name == "texture")
        art.image = DrawTexture(art.palette);
    else
        throw QuarnError("no picture named " + name);
    return art;
}

std::vector<BuiltAsset> BuildAssets(const std::string& artDirectory) {
    std::vector<BuiltAsset> assets;
    for (const char* gif : {"background", "sprite"}) {
        const ArtPicture art = DrawArtPicture(artDirectory, gif);
        assets.push_back({std::string(gif) + ".gif", EncodeGif(art.image, art.palette.entries)});
    }
    for (const char* tga : {"font", "texture"}) {
        const ArtPicture art = DrawArtPicture(artDirectory, tga);
        assets.push_back({std::string(tga) + ".tga", EncodeTga(art.image, art.palette.entries)});
    }
    const Palette iconPalette = LoadPalette(artDirectory, "icon");
    assets.push_back({"icon.ico", EncodeIco(DrawIcons(LoadFontShapes(artDirectory), iconPalette))});
    return assets;
}

std::vector<uint8_t> DrawIconRgba(const std::string& artDirectory, int size) {
    const IconImage icon =
        DrawIcon(LoadFontShapes(artDirectory), LoadPalette(artDirectory, "icon"), size);
    std::vector<uint8_t> rgba;
    // Four bytes a pixel, so size 32 gives 4096. Widening to size_t first keeps the product out of
    // int arithmetic.
    rgba.reserve(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const uint8_t index = icon.picture.At(x, y);
            const Rgb colour = icon.colours[index];
            // Rows run from the top, each pixel as red, green, blue, alpha. Index 0 keeps its
            // colour bytes but gets alpha 0.
            rgba.insert(rgba.end(),
                        {colour.red, colour.green, colour.blue, uint8_t(index == 0 ? 0 : 255)});
        }
    }
    return rgba;
}
