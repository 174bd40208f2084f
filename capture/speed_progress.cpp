/*
 * Rewrites one line on standard error, at most about four times a second, and stays silent when
 * that is not a terminal.
 */
#include "capture/speed_progress.h"

#include <unistd.h>

#include <cstdio>

SpeedProgress::SpeedProgress(uint64_t totalFrames, uint32_t fpsNumerator, uint32_t fpsDenominator)
    : total_(totalFrames),
      secondsPerFrame_(static_cast<double>(fpsDenominator) / fpsNumerator),
      shown_(isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()),
      lastShown_(start_) {}

void SpeedProgress::Update(uint64_t frames) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // The last frame skips the wait, so the line ends on the full count.
    if (frames != total_ && now - lastShown_ < std::chrono::milliseconds(250)) return;
    lastShown_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double intro = static_cast<double>(frames) * secondsPerFrame_;
    // The carriage return overwrites the previous line. 120 frames at 60/1 after 0.5 s show 2.0 s
    // and 4.0x.
    std::fprintf(stderr, "\rcapturing frame %llu of %llu, %.1f s of intro, %.1fx real time ",
                 static_cast<unsigned long long>(frames), static_cast<unsigned long long>(total_),
                 intro, elapsed > 0 ? intro / elapsed : 0.0);
}

void SpeedProgress::End() {
    if (shown_) std::fputs("\n", stderr);
}
