// Where the intro's parts sit on its screen. The warp window and the text
// area take their sizes from the buffers the effects fill.
#pragma once

#include "effects/text_pages.h"
#include "effects/warp.h"

// A rectangle of the screen: its top-left pixel and its size.
struct ScreenArea {
    int left, top, width, height;
    constexpr int Right() const { return left + width; }   // exclusive
    constexpr int Bottom() const { return top + height; }  // exclusive
    constexpr bool Contains(int x, int y) const {
        return x >= left && x < Right() && y >= top && y < Bottom();
    }
};

inline constexpr int screenWidth = 640;
inline constexpr int screenHeight = 480;
inline constexpr ScreenArea warpWindow{391, 3, warpWidth, warpHeight};
inline constexpr ScreenArea spriteArea{546, 38, 56, 61};  // inside the warp window
inline constexpr ScreenArea textArea{20, 140, canvasSize, canvasSize};
