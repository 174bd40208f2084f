/*
 * Defines the shared shell state; everything starts at zero or null until start-up and window
 * messages fill it.
 */
#include "app/shell_state.h"

HWND mainWindow = nullptr;
int32_t appActive = 0;
int32_t pageIndex = 0;
const char* currentPageText = nullptr;
int32_t pageTimerArmed = 0;
int32_t revealRow = 0;
int32_t warpFrameCounter = 0;
int32_t spriteFrameCounter = 0;

RECT screenRect{};
RECT effectRect{};
RECT spriteRect{};
RECT backgroundRect{};
RECT textRect{};
