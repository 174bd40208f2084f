// The DirectDraw object, the intro's surfaces and the display start-up.
// Everything here belongs to the main thread.
#pragma once

#include <cstdint>

#include "platform/api.h"

// Null until created, null again once released.
extern LPDIRECTDRAW directDraw;
extern LPDIRECTDRAWSURFACE primarySurface;
extern LPDIRECTDRAWSURFACE backBuffer;
extern LPDIRECTDRAWSURFACE effectSurface;
extern LPDIRECTDRAWSURFACE backgroundSurface;
extern LPDIRECTDRAWSURFACE frameOverlaySurface;
extern LPDIRECTDRAWSURFACE spriteSurface;
extern LPDIRECTDRAWSURFACE textSurface;

// One description record serves every CreateSurface and the locks of the
// text and image surfaces; the effect surface is locked with its own.
extern DDSURFACEDESC surfaceDesc;
extern DDSURFACEDESC effectSurfaceDesc;

// The five display steps (object, exclusive mode, width x height x 16,
// primary with one back buffer, the back buffer); each runs only after the
// previous one returned DD_OK. Returns DD_OK or the first failing result.
HRESULT StartDisplay(HWND window, DWORD width, DWORD height);

// Reads the primary surface's RGB masks into pixelFormat (AnalyseMasks).
// Runs once, after the primary exists and before any colour is converted.
// A failing GetPixelFormat leaves the masks 0: every field has width 1.
void AnalysePixelFormat();

// A system-memory off-screen surface in the display format (pitch = width*2).
// The result is DirectDraw's; *surface stays null when creation fails.
HRESULT CreateOffscreenSurface(LPDIRECTDRAWSURFACE* surface, DWORD width, DWORD height);

// Source colour key with both ends of the range at key.
void SetSourceColourKey(LPDIRECTDRAWSURFACE surface, uint16_t key);

// Releases the surfaces in their fixed order, then the DirectDraw object,
// each only if present; every pointer is null afterwards. Nothing happens
// when there is no DirectDraw object.
void ReleaseDisplay();
