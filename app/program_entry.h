// The intro's entry, its one window, start-up, the main loop and shutdown.
// All of it runs on the main thread.
#pragma once

#include "platform/api.h"

class Sequencer;
class WaveOutDriver;

// Built before WinMain in this order and destroyed after it in reverse, so
// the wave-out device is closed before the sequencer lets go of its module.
extern Sequencer introSequencer;
extern WaveOutDriver introWaveOut;

// 1 when the intro is ready to run; 0 when it is not (the window, if there
// was one, is destroyed by then).
int InitIntro(HINSTANCE instance, int showCommand);

LRESULT CALLBACK IntroWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Stops the audio and releases every display object. Safe to call again: a
// second call only repeats the audio stop.
void ReleaseAll();
