// Surfaces built from the picture resources.
#pragma once

#include <memory>

#include "platform/api.h"

struct DecodedImage;  // gif/gif_reader.h

// The GIF resource of that name, decoded; null when it is missing or is not
// a picture.
std::unique_ptr<DecodedImage> DecodeGifResource(const char* name);

// A system-memory surface holding the picture, each palette index converted
// with PackColor. pictureRect (optional) becomes (0, 0, width, height).
// Returns 1 when *surface holds the picture; 0 when the picture could not be
// decoded or no surface could be made and filled for it: *surface is then
// null and pictureRect is left as it was.
int CreateImageSurface(LPDIRECTDRAWSURFACE* surface, const char* name, RECT* pictureRect);

// A copy of the (x, y, w, h) region of backgroundSurface with the overlay key
// as its source colour key. Without a background there is nothing to cut
// from: no overlay is made and *surface stays null.
void CreateOverlayFromBackground(LPDIRECTDRAWSURFACE* surface, int x, int y, int w, int h);
