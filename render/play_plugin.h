// quarn-play.so: live sound for `quarn-tool play`, an SDL audio device behind
// plain C functions. Only C crosses between the plugin and the tool (each
// has a C++ runtime of its own; quarn-tool links its own into itself): an
// opaque handle, numbers, a C function pointer the tool supplies, and error
// text written into the caller's buffer. The tool's side never throws
// through the callback.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

typedef struct QuarnAudioOut QuarnAudioOut;

// Writes `count` 16-bit mono samples to `samples` and returns how many of
// them came from the program (the rest is silence it wrote while it had
// nothing queued). Runs on the device's own thread.
typedef size_t (*QuarnAudioFill)(void* user, int16_t* samples, size_t count);

// The default audio device opened for 16-bit mono at `rate` Hz, pulling
// samples through `fill`, playing at once. Null when it could not be opened,
// with SDL's reason in `error` (NUL-terminated, cut to `errorSize` bytes).
QuarnAudioOut* QuarnAudioOpen(int rate, QuarnAudioFill fill, void* user, char* error,
                              size_t errorSize);
// Samples `fill` has taken from the program since the device was opened;
// any thread.
uint64_t QuarnAudioSamplesPlayed(const QuarnAudioOut* out);
// Stops the device (waiting for a running `fill`) and frees it.
void QuarnAudioClose(QuarnAudioOut* out);
}
