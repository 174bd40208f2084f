#pragma once
// A sound driver without a device: the caller renders each block itself with
// RenderBlock and reads it from MixBlock(). Used to render music to memory
// (tools, tests, benchmarks); there is no feeder thread and no output volume.

#include "audio/sound_driver.h"

class OfflineDriver final : public SoundDriver {
  public:
    int32_t StartFeeder() override;  // 0: there is no thread to start
    int32_t StopFeeder() override;   // 1 at once
    int32_t PlayModule(Sequencer* song) override;
    int32_t Halt() override;
    int32_t PauseOutput() override;
    int32_t ResumeOutput() override;
    int32_t SetOutputVolume(int32_t level) override;  // 0: no device volume
    int32_t ReservedOperation(int32_t a, int32_t b) override;
};
