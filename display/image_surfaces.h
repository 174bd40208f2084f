// Surfaces built from decoded pictures. The program looks the pictures up
// and decodes them; this side only needs the display.
#pragma once

#include "platform/api.h"

struct DecodedImage;  // gif/decoded_image.h

// A system-memory surface holding the picture, its palette converted once
// with PackPalette. pictureRect (optional) becomes (0, 0, width, height).
// Returns 1 when *surface holds the picture; 0 when there is no picture
// (image is null: it could not be decoded) or no surface could be made and
// filled for it: *surface is then null and pictureRect is left as it was.
int CreateImageSurface(LPDIRECTDRAWSURFACE* surface, const DecodedImage* image, RECT* pictureRect);

// A copy of the (x, y, w, h) region of backgroundSurface with the overlay key
// as its source colour key. Without a background there is nothing to cut
// from: no overlay is made and *surface stays null.
void CreateOverlayFromBackground(LPDIRECTDRAWSURFACE* surface, int x, int y, int w, int h);
