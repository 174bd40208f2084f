/*
 * Every operation finishes at once, changing at most the playback flags and sequencer pointer
 * inherited from SoundDriver.
 */
#include "audio/offline_driver.h"

int32_t OfflineDriver::StartFeeder() { return 0; }

int32_t OfflineDriver::StopFeeder() { return 1; }

int32_t OfflineDriver::PlayModule(Sequencer* song) { return StartPlayback(song); }

// StartPlayback calls this first and refuses the new song on 0, so the result must stay nonzero.
int32_t OfflineDriver::Halt() {
    playing = 0;
    return 1;
}

int32_t OfflineDriver::PauseOutput() {
    paused = 1;
    return 1;
}

int32_t OfflineDriver::ResumeOutput() {
    paused = 0;
    return 1;
}

int32_t OfflineDriver::SetOutputVolume(int32_t) { return 0; }

int32_t OfflineDriver::ReservedOperation(int32_t, int32_t) { return 0; }
