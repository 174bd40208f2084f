// The shell state: what the entry, the window procedure and the frame
// composition share. Main thread only.
#pragma once

#include <cstdint>

#include "platform/api.h"

extern HWND mainWindow;
extern int32_t appActive;  // frames are rendered while non-zero
extern int32_t pageIndex;  // 1..4
extern const char* currentPageText;
extern int32_t pageTimerArmed;  // the page timer runs for the current page
extern int32_t revealRow;       // next text row to reveal, 319 down to -1
extern int32_t warpFrameCounter;
extern int32_t spriteFrameCounter;  // 1..20

extern RECT screenRect;
extern RECT effectRect;
extern RECT spriteRect;
extern RECT backgroundRect;
extern RECT textRect;

// The page timer's identifier and period.
inline constexpr UINT_PTR pageTimerId = 1999;
inline constexpr UINT pageTimerMilliseconds = 3000;
