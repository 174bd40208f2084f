// GIF files (87a, 89a, any version bytes) reduced to their first image: its
// size, a 256-entry RGB palette and one 8-bit index per pixel.
//
// Accepts: the signature "GIF" with any version, a global and/or local colour
// table (the local one wins), any extensions before the first image (read and
// ignored), interlaced and progressive images, images smaller than the screen
// or at an offset (the offset is dropped), no colour table at all
// (paletteCount 0, all-zero palette). Nothing after the first image is read.
// Refuses (no image): a wrong signature; a trailer or unknown block before the
// first image; a file that ends before the image data, inside an extension,
// a descriptor or a colour table; an image the LZW decoder refuses (see
// lzw_decoder.h). A file that ends inside the image data still decodes: the
// missing pixels are index 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "gif/decoded_image.h"
#include "gif/gif_file.h"

// Null when the bytes hold no decodable first image.
std::unique_ptr<DecodedImage> DecodeGif(std::span<const uint8_t> bytes);

// Each reader takes the bytes from its first byte to the end of the file,
// sets `consumed` and returns false when the bytes end before it is done.
void ParseGif(std::span<const uint8_t> bytes, GifFile& gifFile);
bool ReadScreenDescriptor(std::span<const uint8_t> bytes, ScreenDescriptor& screen,
                          size_t& consumed);
bool ReadColourTable(std::span<const uint8_t> bytes, GifPalette& palette, size_t& consumed);
bool ReadBlock(std::span<const uint8_t> bytes, GifBlock& block, size_t& consumed);
bool ReadExtension(std::span<const uint8_t> bytes, ExtensionBlock& extension, size_t& consumed);
bool ReadImageDescriptor(std::span<const uint8_t> bytes, ImageDescriptor& image, size_t& consumed);
