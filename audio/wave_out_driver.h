#pragma once
// The sound driver that streams the rendered music to the wave-out device.
// A ring of up to 32 buffers in movable global memory; a feeder thread wakes
// once per block length, renders a block into every buffer the device has
// finished with (polled WHDR_DONE, no callbacks) and queues it again.
//
// Threads: the main thread opens, starts and stops; the feeder renders. They
// share only `playing`, `stopRequest`, `sequencer` and the headers' dwFlags,
// each a 32-bit word accessed atomically, and the failure text below. No locks.
//
// An exception never leaves the feeder (the device side of a host may throw
// from waveOutWrite, out of memory for one): the feeder stops playing, keeps
// the exception's text and ends, marking stopRequest `feederFailed` as its
// last act. The main thread sees it through FeederFailure (the program ends
// with it) and StopFeeder then has no thread to wait for.

#include <atomic>
#include <cstdint>

#include "audio/sound_driver.h"
#include "platform/api.h"

struct OutputBuffer {
    HGLOBAL dataHandle = nullptr;  // bufferBytes of device samples
    void* data = nullptr;          // dataHandle, locked while the driver is open
    HGLOBAL headerHandle = nullptr;
    WAVEHDR* header = nullptr;  // headerHandle, locked while the driver is open
    int32_t prepared = 0;       // the header is prepared on the device
};

class WaveOutDriver final : public SoundDriver {
  public:
    static constexpr int32_t maxBuffers = 32;

    WaveOutDriver();
    ~WaveOutDriver();
    WaveOutDriver(const WaveOutDriver&) = delete;
    WaveOutDriver& operator=(const WaveOutDriver&) = delete;

    // Opens mixer and device and sets up `count` buffers of one block each.
    // On failure everything taken so far is released again: no device, no
    // buffers, no mix buffer, so nothing can be played.
    int32_t Open(int32_t rate, int32_t bits, int32_t frames, int32_t count, float initialGain);

    int32_t Close() override;  // stops and closes the device, frees all buffers
    int32_t StartFeeder() override;
    int32_t StopFeeder() override;
    int32_t PlayModule(Sequencer* song) override;
    int32_t Halt() override;
    int32_t PauseOutput() override;
    int32_t ResumeOutput() override;
    int32_t SetOutputVolume(int32_t level) override;  // level 0..64
    int32_t ReservedOperation(int32_t a, int32_t b) override;

    // Feeder side: one block rendered and queued per finished buffer, in
    // buffer order.
    void RefillBuffers();
    void SubmitBuffer(int32_t index);

    HWAVEOUT device = nullptr;
    OutputBuffer buffers[maxBuffers];
    int32_t bufferCount = 0;
    int32_t blockFrames = 0;  // feeder sleep = blockFrames * 20 ms
    int32_t bufferBytes = 0;
    std::atomic<int32_t> stopRequest{0};  // 0 running, 1 asked to stop, feederFailed
    static constexpr int32_t feederFailed = 2;

    // Main thread: the text of what ended the feeder, null while none did.
    const char* FeederFailure() const;

  private:
    static DWORD WINAPI FeederThread(LPVOID driver);
    void EndOnFailure(const char* what);
    bool OpenDevice(int32_t rate, int32_t bits, int32_t frames);
    bool SetUpBuffers();
    void DiscardOpen();
    bool AllBuffersDone();

    bool feederRunning = false;  // main thread only
    char failure[160] = {};      // written by the feeder before stopRequest = feederFailed
};
