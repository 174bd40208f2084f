/*
 * Brings up 16-bit exclusive DirectDraw output, creates off-screen surfaces and tears it all down
 * through shared global pointers. StartDisplay must succeed first, since the pixel format is read
 * from the primary surface and new surfaces come from the DirectDraw object. Surface creation also
 * rewrites the shared description, so values from an earlier call or lock do not survive it.
 */
#include "display/display_device.h"

#include <cstring>

#include "pixels/pixel_format.h"

LPDIRECTDRAW directDraw = nullptr;
LPDIRECTDRAWSURFACE primarySurface = nullptr;
LPDIRECTDRAWSURFACE backBuffer = nullptr;
LPDIRECTDRAWSURFACE effectSurface = nullptr;
LPDIRECTDRAWSURFACE backgroundSurface = nullptr;
LPDIRECTDRAWSURFACE frameOverlaySurface = nullptr;
LPDIRECTDRAWSURFACE spriteSurface = nullptr;
LPDIRECTDRAWSURFACE textSurface = nullptr;

DDSURFACEDESC surfaceDesc{};
// Lock rejects a description whose dwSize is wrong, so the size is set before any code can use
// this record.
DDSURFACEDESC effectSurfaceDesc = [] {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    return desc;
}();

namespace {

void ClearSurfaceDesc() {
    std::memset(&surfaceDesc, 0, sizeof surfaceDesc);
    surfaceDesc.dwSize = sizeof surfaceDesc;
}

HRESULT CreatePrimaryWithBackBuffer() {
    ClearSurfaceDesc();
    surfaceDesc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    surfaceDesc.dwBackBufferCount = 1;
    surfaceDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    return directDraw->CreateSurface(&surfaceDesc, &primarySurface, nullptr);
}

// GetAttachedSurface adds a reference to the surface it returns, which is why ReleaseDisplay
// releases the back buffer separately from the primary.
HRESULT GetBackBuffer() {
    DDSCAPS caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    return primarySurface->GetAttachedSurface(&caps, &backBuffer);
}

template <typename Interface>
void ReleaseOnce(Interface*& object) {
    if (object == nullptr) return;
    object->Release();
    object = nullptr;
}

}  // namespace

// A failure midway releases nothing here; what was already created stays in the globals, where
// ReleaseDisplay finds it.
HRESULT StartDisplay(HWND window, DWORD width, DWORD height) {
    HRESULT result = DirectDrawCreate(nullptr, &directDraw, nullptr);
    if (result == DD_OK)
        result = directDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    if (result == DD_OK) result = directDraw->SetDisplayMode(width, height, 16);
    if (result == DD_OK) result = CreatePrimaryWithBackBuffer();
    if (result == DD_OK) result = GetBackBuffer();
    return result;
}

void AnalysePixelFormat() {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    primarySurface->GetPixelFormat(&format);
    pixelFormat = AnalyseMasks(format.dwRBitMask, format.dwGBitMask, format.dwBBitMask);
}

HRESULT CreateOffscreenSurface(LPDIRECTDRAWSURFACE* surface, DWORD width, DWORD height) {
    ClearSurfaceDesc();
    // No pixel format is requested, so DirectDraw gives the surface the display's own, the one
    // AnalysePixelFormat reads.
    surfaceDesc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    surfaceDesc.dwHeight = height;
    surfaceDesc.dwWidth = width;
    surfaceDesc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    *surface = nullptr;
    const HRESULT result = directDraw->CreateSurface(&surfaceDesc, surface, nullptr);
    if (result != DD_OK) *surface = nullptr;
    return result;
}

void SetSourceColourKey(LPDIRECTDRAWSURFACE surface, uint16_t key) {
    DDCOLORKEY colourKey{key, key};
    surface->SetColorKey(DDCKEY_SRCBLT, &colourKey);
}

void ReleaseDisplay() {
    if (directDraw == nullptr) return;
    // The surfaces go before the object that created them. As directDraw is null afterwards, a
    // second call returns at the check above.
    ReleaseOnce(effectSurface);
    ReleaseOnce(backgroundSurface);
    ReleaseOnce(frameOverlaySurface);
    ReleaseOnce(textSurface);
    ReleaseOnce(spriteSurface);
    ReleaseOnce(backBuffer);
    ReleaseOnce(primarySurface);
    ReleaseOnce(directDraw);
}
