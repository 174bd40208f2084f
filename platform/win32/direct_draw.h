// DirectDraw, first interface versions, in software: every surface is
// system memory in the display's 16-bit format with a pitch of width * 2
// bytes plus the host's padding (none unless the host asks for it).
// Results are HRESULTs, DD_OK for success.
#pragma once

#include "platform/win32/types.h"

struct GUID;
struct IUnknown;
struct DDBLTFX;
typedef DDBLTFX* LPDDBLTFX;

typedef struct _DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
} DDCOLORKEY, *LPDDCOLORKEY;

typedef struct _DDSCAPS {
    DWORD dwCaps;
} DDSCAPS, *LPDDSCAPS;

typedef struct _DDPIXELFORMAT {
    DWORD dwSize;  // 32
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
} DDPIXELFORMAT, *LPDDPIXELFORMAT;

// The SDK's layout; 108 bytes on a 32-bit build, larger where pointers are.
typedef struct _DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
} DDSURFACEDESC, *LPDDSURFACEDESC;

#define DD_OK S_OK
#define QUARN_DDHRESULT(code) ((HRESULT)(0x88760000u | (code)))
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_INVALIDOBJECT QUARN_DDHRESULT(130)
#define DDERR_INVALIDRECT QUARN_DDHRESULT(150)
#define DDERR_NOCOLORKEY QUARN_DDHRESULT(215)
#define DDERR_NOEXCLUSIVEMODE QUARN_DDHRESULT(225)
#define DDERR_NOTFOUND QUARN_DDHRESULT(255)
#define DDERR_SURFACEBUSY QUARN_DDHRESULT(430)
#define DDERR_NODIRECTDRAWHW QUARN_DDHRESULT(520)
#define DDERR_NOTLOCKED QUARN_DDHRESULT(584)
#define DDERR_UNSUPPORTEDMODE QUARN_DDHRESULT(590)
#define DDERR_UNSUPPORTED ((HRESULT)0x80004001L)

#define DDSCL_FULLSCREEN 0x00000001L
#define DDSCL_NORMAL 0x00000008L
#define DDSCL_EXCLUSIVE 0x00000010L

#define DDSD_CAPS 0x00000001L
#define DDSD_HEIGHT 0x00000002L
#define DDSD_WIDTH 0x00000004L
#define DDSD_PITCH 0x00000008L
#define DDSD_BACKBUFFERCOUNT 0x00000020L
#define DDSD_LPSURFACE 0x00000800L
#define DDSD_PIXELFORMAT 0x00001000L

#define DDSCAPS_BACKBUFFER 0x00000004L
#define DDSCAPS_COMPLEX 0x00000008L
#define DDSCAPS_FLIP 0x00000010L
#define DDSCAPS_FRONTBUFFER 0x00000020L
#define DDSCAPS_OFFSCREENPLAIN 0x00000040L
#define DDSCAPS_PRIMARYSURFACE 0x00000200L
#define DDSCAPS_SYSTEMMEMORY 0x00000800L

#define DDPF_RGB 0x00000040L

#define DDLOCK_SURFACEMEMORYPTR 0x00000000L
#define DDLOCK_WAIT 0x00000001L

#define DDBLT_KEYSRC 0x00008000L
#define DDBLT_WAIT 0x01000000L

#define DDBLTFAST_NOCOLORKEY 0x00000000
#define DDBLTFAST_SRCCOLORKEY 0x00000001
#define DDBLTFAST_WAIT 0x00000010

#define DDCKEY_COLORSPACE 0x00000001L
#define DDCKEY_SRCBLT 0x00000008L

struct IDirectDrawSurface;
typedef IDirectDrawSurface* LPDIRECTDRAWSURFACE;

// A surface of 16-bit pixels. Blits copy between equal-sized rectangles
// that lie inside both surfaces (no clipping, no stretching); a keyed blit
// skips every source pixel equal to the source's colour key. A blit onto
// the primary surface presents the frame.
struct IDirectDrawSurface {
    virtual HRESULT GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE* attached) = 0;
    virtual HRESULT GetPixelFormat(LPDDPIXELFORMAT format) = 0;
    // Whole surface when rect is null. A second lock gives DDERR_SURFACEBUSY.
    virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(LPVOID surfaceData) = 0;
    // DDBLT_WAIT, optionally DDBLT_KEYSRC; null rectangles mean whole surfaces.
    virtual HRESULT Blt(LPRECT destRect, LPDIRECTDRAWSURFACE source, LPRECT sourceRect, DWORD flags,
                        LPDDBLTFX effects) = 0;
    // DDBLTFAST_WAIT, optionally DDBLTFAST_SRCCOLORKEY.
    virtual HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT sourceRect,
                            DWORD flags) = 0;
    // DDCKEY_SRCBLT; the low value is the key. A null key removes it.
    virtual HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IDirectDrawSurface() = default;
};

struct IDirectDraw {
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) = 0;
    // A primary with one back buffer (DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
    // PRIMARYSURFACE | FLIP | COMPLEX) once the mode is set, or an
    // off-screen plain surface (DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT).
    virtual HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface,
                                  IUnknown* outer) = 0;
    // Releasing the last reference gives the display back.
    virtual ULONG Release() = 0;

  protected:
    ~IDirectDraw() = default;
};
typedef IDirectDraw* LPDIRECTDRAW;

HRESULT WINAPI DirectDrawCreate(GUID* driver, LPDIRECTDRAW* directDraw, IUnknown* outer);
