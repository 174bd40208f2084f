/*
 * Composes one frame in the back buffer and copies it to the primary surface. RenderFrame runs the
 * warp, the sprite and the text reveal in that order, each paced by its own counter in the shell
 * state. A part that is not due is left alone: presenting is a copy, so the back buffer still
 * holds what earlier frames painted there. The text area differs, being rebuilt from the
 * background and the text surface on every frame.
 */
#include "app/frame_composition.h"

#include <cstring>

#include "effects/screen_layout.h"
#include "app/shell_state.h"
#include "display/display_device.h"
#include "effects/text_pages.h"
#include "effects/warp.h"

uint32_t randomState = 1;

// The unsigned product wraps modulo 2^32, which the generator relies on. The result is bits 16 to
// 30 of the new state: from state 1 that is 2745024 >> 16 = 41.
int32_t DrawRandom() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int32_t>((randomState >> 16) & 0x7fff);
}

namespace {

RECT textAreaRect{textArea.left, textArea.top, textArea.Right(), textArea.Bottom()};

// A surface that could not be made is never drawn from; its blits are
// skipped and the rest of the frame is composed as usual.
void Paste(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, RECT& sourceRect, DWORD flags) {
    if (source != nullptr) backBuffer->BltFast(x, y, source, &sourceRect, flags);
}

// A frame with a warp leaves the counter at 1, so the warp is due every second frame during a
// reveal and every sixth once revealRow is -1. The tests are for equality, so a counter already
// past its mark misses it.
bool WarpDue() {
    return (warpFrameCounter == 2 && revealRow >= 0) || (warpFrameCounter == 6 && revealRow < 0);
}

// Row by row at the pitch the lock reports: a driver may pad its rows.
void CopyWarpRows(uint8_t* rows, size_t pitch) {
    for (int y = 0; y < warpHeight; ++y) {
        std::memcpy(rows + static_cast<size_t>(y) * pitch, warpBuffer + y * warpWidth,
                    warpWidth * sizeof(uint16_t));
    }
}

void CopyWarpToEffectSurface() {
    if (effectSurface == nullptr) return;
    if (effectSurface->Lock(nullptr, &effectSurfaceDesc, DDLOCK_WAIT, nullptr) != DD_OK) return;
    void* memory = effectSurfaceDesc.lpSurface;
    if (memory != nullptr)
        CopyWarpRows(static_cast<uint8_t*>(memory), static_cast<size_t>(effectSurfaceDesc.lPitch));
    effectSurface->Unlock(memory);
}

void AdvanceWarpState() {
    WarpState& w = warpState;
    w.angle = static_cast<uint16_t>(w.angle + w.spin);
    w.zoom = static_cast<int16_t>(w.zoom + w.zoomStep);
    w.originY = static_cast<uint16_t>(w.originY + 128);
    w.phase = static_cast<uint8_t>(w.phase + 1);
    // The zoom swings between the two limits: the step changes sign at either end and the next
    // call moves back inside.
    if (w.zoom >= 2000 || w.zoom <= 200) w.zoomStep = static_cast<int16_t>(-w.zoomStep);
    // Two of the 151 remainders pass, so roughly one update in 75 picks a new spin from -3 to 3; 0
    // stops the turning.
    if (DrawRandom() % 151 <= 1) w.spin = static_cast<int16_t>(DrawRandom() % 7 - 3);
}

void UpdateWarp() {
    warpFrameCounter = 0;
    RenderWarp(warpState.originX, warpState.originY, warpState.zoom,
               static_cast<uint8_t>(warpState.angle));
    CopyWarpToEffectSurface();
    AdvanceWarpState();
    Paste(warpWindow.left, warpWindow.top, effectSurface, effectRect, DDBLTFAST_WAIT);
    // The overlay goes on second, and its key-coloured pixels let the fresh warp show through.
    Paste(warpWindow.left, warpWindow.top, frameOverlaySurface, effectRect,
          DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
}

void UpdateSprite() {
    if (spriteFrameCounter == 20) {
        // Nothing erases the sprite here; it stays in the back buffer until the next warp paste
        // covers it.
        Paste(spriteArea.left, spriteArea.top, spriteSurface, spriteRect,
              DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
        spriteFrameCounter = 1;
    } else {
        spriteFrameCounter = spriteFrameCounter + 1;
    }
}

void RevealTextRow() {
    if (textSurface == nullptr) return;
    if (textSurface->Lock(nullptr, &surfaceDesc, DDLOCK_WAIT, nullptr) != DD_OK) return;
    void* memory = surfaceDesc.lpSurface;
    if (memory != nullptr)
        DrawRevealRow(revealRow, static_cast<uint16_t*>(memory),
                      static_cast<size_t>(surfaceDesc.lPitch));
    textSurface->Unlock(memory);
}

// Steps the reveal one row; once the page is complete, arms the page timer
// exactly once.
void UpdateText() {
    if (revealRow >= 0) {
        RevealTextRow();
        // The row counts down even when the surface could not be locked, so a reveal always ends
        // after 320 frames.
        revealRow = revealRow - 1;
    } else if (pageTimerArmed == 0) {
        pageTimerArmed = 1;
        SetTimer(mainWindow, pageTimerId, pageTimerMilliseconds, nullptr);
    }
}

}  // namespace

void RenderFrame() {
    // The cadence is decided on the frame's starting values, before the reveal steps.
    if (WarpDue()) UpdateWarp();
    warpFrameCounter = warpFrameCounter + 1;
    UpdateSprite();
    UpdateText();
    // Wiping the area first matters because the text is pasted with a colour key and would
    // otherwise pile up on the previous page.
    if (backgroundSurface != nullptr)
        backBuffer->Blt(&textAreaRect, backgroundSurface, &textAreaRect, DDBLT_WAIT, nullptr);
    Paste(textArea.left, textArea.top, textSurface, textRect,
          DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
    primarySurface->BltFast(0, 0, backBuffer, &screenRect, DDBLTFAST_WAIT);
}
