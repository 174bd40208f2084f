// The progress line of a capture on a terminal: frames done, seconds of the
// intro they cover and how many times faster than real time they came.
#pragma once

#include <chrono>
#include <cstdint>

class SpeedProgress {
  public:
    SpeedProgress(uint64_t totalFrames, uint32_t fpsNumerator, uint32_t fpsDenominator);
    void Update(uint64_t frames);
    void End();  // closes the line

  private:
    uint64_t total_;
    double secondsPerFrame_;
    bool shown_;
    std::chrono::steady_clock::time_point start_, lastShown_;
};
