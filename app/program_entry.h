// The intro's entry, its one window, start-up, the main loop and shutdown.
// All of it runs on the main thread.
#pragma once

#include "platform/api.h"

// 1 when the intro is ready to run; 0 when it is not (the window, if there
// was one, is destroyed by then).
int InitIntro(HINSTANCE instance, int showCommand);

LRESULT CALLBACK IntroWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Stops the audio and releases every display object. Safe to call again: a
// second call only repeats the audio stop.
void ReleaseAll();
