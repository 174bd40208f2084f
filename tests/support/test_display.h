// A window and the display brought up on it, as the program does at
// start-up, for suites that draw on the layer's software DirectDraw.
#pragma once

#include "effects/screen_layout.h"
#include "display/display_device.h"
#include "platform/api.h"

// Null when the display could not be started (the caller's ASSERT fails).
inline HWND StartTestDisplay(const char* className) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, className, "", WS_POPUP, 0, 0, screenWidth, screenHeight,
                                  nullptr, nullptr, nullptr, nullptr);
    return StartDisplay(window, screenWidth, screenHeight) == DD_OK ? window : nullptr;
}
