// One frame of the intro, composed in the back buffer and presented.
#pragma once

#include <cstdint>

// The program's one pseudo-random generator: state starts at 1, is never
// seeded, and each draw yields 0..32767 (first draws 41, 18467).
extern uint32_t randomState;
int32_t DrawRandom();

// Called by the main loop once per pass while the intro is active.
void RenderFrame();
