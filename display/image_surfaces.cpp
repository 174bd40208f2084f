/*
 * Turns palette-indexed pictures into display-format surfaces and cuts a colour-keyed overlay out
 * of the background surface. A picture passes through surface creation, a lock and a row-by-row
 * palette lookup; a failure at any of these leaves the caller with a null surface. The overlay is
 * copied from surface to surface instead, so the background must be filled beforehand.
 */
#include "display/image_surfaces.h"

#include <array>

#include "display/display_device.h"
#include "gif/decoded_image.h"
#include "pixels/pixel_format.h"

namespace {

// Rows `pitch` bytes apart, as the lock reports them: a driver may pad rows.
void WritePicture(const DecodedImage& image, uint8_t* rows, size_t pitch) {
    const std::array<uint16_t, 256> colours = PackPalette(image.palette);
    const auto width = static_cast<size_t>(image.width);
    const auto height = static_cast<size_t>(image.height);
    for (size_t y = 0; y < height; ++y) {
        // Source rows are packed while surface rows are pitch bytes apart: at width 101 and pitch
        // 208, row 2 reads from index 202 and writes from byte 416.
        auto* row = reinterpret_cast<uint16_t*>(rows + y * pitch);
        const uint8_t* indices = &image.pixels[y * width];
        for (size_t x = 0; x < width; ++x) row[x] = colours[indices[x]];
    }
}

// Locks the whole surface through the shared description and writes the
// picture; false when the surface cannot be locked.
bool FillSurface(LPDIRECTDRAWSURFACE surface, const DecodedImage& image) {
    // CreateOffscreenSurface has just set dwSize in this record, which Lock requires; Lock then
    // fills in lpSurface and lPitch.
    if (surface->Lock(nullptr, &surfaceDesc, DDLOCK_WAIT, nullptr) != DD_OK) return false;
    void* memory = surfaceDesc.lpSurface;
    if (memory != nullptr)
        WritePicture(image, static_cast<uint8_t*>(memory), static_cast<size_t>(surfaceDesc.lPitch));
    surface->Unlock(memory);
    return memory != nullptr;
}

}  // namespace

int CreateImageSurface(LPDIRECTDRAWSURFACE* surface, const DecodedImage* image, RECT* pictureRect) {
    if (image == nullptr) return 0;
    const auto width = static_cast<DWORD>(image->width), height = static_cast<DWORD>(image->height);
    if (CreateOffscreenSurface(surface, width, height) != DD_OK) return 0;
    // The surface exists but holds no picture, so it is released here and the caller has nothing
    // to free.
    if (!FillSurface(*surface, *image)) {
        (*surface)->Release();
        *surface = nullptr;
        return 0;
    }
    if (pictureRect != nullptr) *pictureRect = RECT{0, 0, image->width, image->height};
    return 1;
}

void CreateOverlayFromBackground(LPDIRECTDRAWSURFACE* surface, int x, int y, int w, int h) {
    *surface = nullptr;
    if (backgroundSurface == nullptr) return;
    if (CreateOffscreenSurface(surface, static_cast<DWORD>(w), static_cast<DWORD>(h)) != DD_OK)
        return;
    RECT destination{0, 0, w, h};
    // Right and bottom edges are exclusive: x = 10 with w = 5 copies columns 10 to 14.
    RECT source{x, y, x + w, y + h};
    (*surface)->Blt(&destination, backgroundSurface, &source, DDBLT_WAIT, nullptr);
    SetSourceColourKey(
        *surface, PackColor(overlayKeyTriple.red, overlayKeyTriple.green, overlayKeyTriple.blue));
}
