// The intro's entry, its one window, start-up, the main loop and shutdown.
// All of it runs on the main thread; so does every use of the shell state.
#pragma once

#include <cstdint>

#include "platform/api.h"

class Sequencer;
class WaveOutDriver;

// Built before WinMain in this order and destroyed after it in reverse, so
// the wave-out device is closed before the sequencer lets go of its module.
extern Sequencer introSequencer;
extern WaveOutDriver introWaveOut;

// Shell state.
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

// 1 when the intro is ready to run; 0 when it is not (the window, if there
// was one, is destroyed by then).
int InitIntro(HINSTANCE instance, int showCommand);

LRESULT CALLBACK IntroWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Stops the audio and releases every display object. Safe to call again: a
// second call only repeats the audio stop.
void ReleaseAll();
