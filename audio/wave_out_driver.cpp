#include "audio/wave_out_driver.h"

#include <cstdio>
#include <exception>
#include <limits>
#include <span>

#include "audio/sample_conversion.h"

namespace {

constexpr DWORD msPerFrame = 1000 / audioFramesPerSecond;
constexpr UINT movableShared = GMEM_MOVEABLE | GMEM_SHARE;  // 0x2002
constexpr UINT headerSize = sizeof(WAVEHDR);                // this build's own WAVEHDR

DWORD HeaderFlags(WAVEHDR& header) { return std::atomic_ref(header.dwFlags).load(); }

void SetHeaderFlags(WAVEHDR& header, DWORD flags) { std::atomic_ref(header.dwFlags).store(flags); }

// Movable memory of `bytes`, locked; false if either step fails.
template <typename T>
bool AllocateLocked(SIZE_T bytes, HGLOBAL& handle, T*& locked) {
    handle = GlobalAlloc(movableShared, bytes);
    if (handle == nullptr) return false;
    locked = static_cast<T*>(GlobalLock(handle));
    return locked != nullptr;
}

// Unlocks and frees a block locked once. A zero unlock result is a failure
// only when the system reports an error with it.
bool FreeLocked(HGLOBAL handle) {
    if (GlobalUnlock(handle) == 0 && GetLastError() != NO_ERROR) return false;
    return GlobalFree(handle) == nullptr;
}

// Releases whatever part of a buffer was taken, ignoring the results.
void DiscardBuffer(OutputBuffer& buffer) {
    if (buffer.data != nullptr) GlobalUnlock(buffer.dataHandle);
    if (buffer.dataHandle != nullptr) GlobalFree(buffer.dataHandle);
    if (buffer.header != nullptr) GlobalUnlock(buffer.headerHandle);
    if (buffer.headerHandle != nullptr) GlobalFree(buffer.headerHandle);
    buffer = OutputBuffer{};
}

}  // namespace

WaveOutDriver::WaveOutDriver() = default;

// Stopping the feeder first (at once when none runs) keeps it from rendering
// into buffers the shutdown frees.
WaveOutDriver::~WaveOutDriver() {
    StopFeeder();
    Close();
}

int32_t WaveOutDriver::Open(int32_t rate, int32_t bits, int32_t frames, int32_t count,
                            float initialGain) {
    if (count < 1 || count > maxBuffers || frames < 1) return 0;
    bufferCount = count;
    playing = 0;
    blockFrames = frames;
    if (!OpenMixer(rate, bits, frames, initialGain) || !OpenDevice(rate, bits, frames) ||
        !SetUpBuffers()) {
        DiscardOpen();
        return 0;
    }
    return 1;
}

// Sizes a buffer to one block and opens the device for mono PCM.
bool WaveOutDriver::OpenDevice(int32_t rate, int32_t bits, int32_t frames) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = DWORD(rate);
    format.nAvgBytesPerSec = DWORD(int64_t{rate} * bits / 8);
    format.nBlockAlign = WORD(bits / 8);
    format.wBitsPerSample = WORD(bits);
    format.cbSize = 0;
    const int64_t bytes = int64_t{frames} * (int64_t{rate} * bits / 8) / audioFramesPerSecond;
    if (bytes < 0 || bytes > std::numeric_limits<int32_t>::max()) return false;
    bufferBytes = int32_t(bytes);
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR)
        return true;
    device = nullptr;
    return false;
}

// Every header starts with WHDR_DONE, so the first refill treats every
// buffer as free.
bool WaveOutDriver::SetUpBuffers() {
    for (int32_t i = 0; i < bufferCount; ++i) {
        OutputBuffer& buffer = buffers[i];
        if (!AllocateLocked(SIZE_T(bufferBytes), buffer.dataHandle, buffer.data) ||
            !AllocateLocked(headerSize, buffer.headerHandle, buffer.header)) {
            return false;
        }
        buffer.header->lpData = static_cast<LPSTR>(buffer.data);
        buffer.header->dwBufferLength = DWORD(bufferBytes);
        SetHeaderFlags(*buffer.header, WHDR_DONE);
        buffer.header->dwLoops = 0;
        buffer.prepared = 0;
    }
    return true;
}

// Undoes a failed Open: the device, every buffer and the mix buffer are
// released, and no buffer counts as set up.
void WaveOutDriver::DiscardOpen() {
    for (OutputBuffer& buffer : buffers) DiscardBuffer(buffer);
    if (device != nullptr) waveOutClose(device);
    device = nullptr;
    bufferCount = 0;
    SoundDriver::Close();
}

bool WaveOutDriver::AllBuffersDone() {
    for (int32_t i = 0; i < bufferCount; ++i) {
        if ((HeaderFlags(*buffers[i].header) & WHDR_DONE) == 0) return false;
    }
    return true;
}

int32_t WaveOutDriver::Close() {
    if (waveOutReset(device) != MMSYSERR_NOERROR) return 0;
    while (!AllBuffersDone()) Sleep(msPerFrame);
    for (int32_t i = 0; i < bufferCount; ++i) {
        OutputBuffer& buffer = buffers[i];
        if (!buffer.prepared) continue;
        if (waveOutUnprepareHeader(device, buffer.header, headerSize) != MMSYSERR_NOERROR) return 0;
        buffer.prepared = 0;
    }
    if (waveOutClose(device) != MMSYSERR_NOERROR) return 0;
    device = nullptr;
    for (int32_t i = 0; i < bufferCount; ++i) {
        OutputBuffer& buffer = buffers[i];
        if (!FreeLocked(buffer.dataHandle) || !FreeLocked(buffer.headerHandle)) return 0;
        buffer = OutputBuffer{};
    }
    bufferCount = 0;
    return SoundDriver::Close();
}

int32_t WaveOutDriver::StartFeeder() {
    // A second feeder would render into the same buffers at the same time.
    if (feederRunning) return 0;
    stopRequest = 0;
    const HANDLE thread = CreateThread(nullptr, 0, FeederThread, this, 0, nullptr);
    if (thread == nullptr) return 0;
    CloseHandle(thread);
    feederRunning = true;
    return 1;
}

int32_t WaveOutDriver::StopFeeder() {
    if (!feederRunning) return 1;
    // A feeder that failed has ended already: nothing to ask or wait for.
    int32_t running = 0;
    if (stopRequest.compare_exchange_strong(running, 1)) {
        while (stopRequest.load() == 1) Sleep(DWORD(blockFrames) * msPerFrame / 2);
    }
    feederRunning = false;
    return 1;
}

const char* WaveOutDriver::FeederFailure() const {
    return stopRequest.load() == feederFailed ? failure : nullptr;
}

DWORD WINAPI WaveOutDriver::FeederThread(LPVOID param) {
    WaveOutDriver& driver = *static_cast<WaveOutDriver*>(param);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    try {
        while (driver.stopRequest.load() == 0) {
            if (driver.playing.load()) driver.RefillBuffers();
            Sleep(DWORD(driver.blockFrames) * msPerFrame);
        }
    } catch (const std::exception& e) {
        driver.EndOnFailure(e.what());
        return 1;
    } catch (...) {
        driver.EndOnFailure("unknown error");
        return 1;
    }
    // The acknowledgement is the feeder's last touch of the driver.
    driver.stopRequest = 0;
    return 0;
}

void WaveOutDriver::EndOnFailure(const char* what) {
    playing = 0;
    std::snprintf(failure, sizeof failure, "%s", what);
    stopRequest = feederFailed;
}

void WaveOutDriver::RefillBuffers() {
    for (int32_t i = 0; i < bufferCount; ++i) {
        OutputBuffer& buffer = buffers[i];
        if ((HeaderFlags(*buffer.header) & WHDR_DONE) == 0) continue;
        if (buffer.prepared) {
            waveOutUnprepareHeader(device, buffer.header, headerSize);
            buffer.prepared = 0;
        }
        RenderBlock();
        SubmitBuffer(i);
    }
}

void WaveOutDriver::SubmitBuffer(int32_t index) {
    OutputBuffer& buffer = buffers[index];
    ConvertMixBuffer(MixBlock(), bitsPerSample,
                     std::span(static_cast<uint8_t*>(buffer.data), size_t(bufferBytes)));
    buffer.header->lpData = static_cast<LPSTR>(buffer.data);
    buffer.header->dwBufferLength = DWORD(bufferBytes);
    SetHeaderFlags(*buffer.header, 0);
    buffer.header->dwLoops = 0;
    waveOutPrepareHeader(device, buffer.header, headerSize);
    buffer.prepared = 1;
    try {
        waveOutWrite(device, buffer.header, headerSize);
    } catch (...) {
        // Never queued, so the device will never mark it: done, for Close.
        SetHeaderFlags(*buffer.header, HeaderFlags(*buffer.header) | WHDR_DONE);
        throw;
    }
}

int32_t WaveOutDriver::PlayModule(Sequencer* song) { return StartPlayback(song); }

int32_t WaveOutDriver::Halt() {
    playing = 0;
    return waveOutReset(device) == MMSYSERR_NOERROR;
}

int32_t WaveOutDriver::PauseOutput() {
    paused = 1;
    return waveOutPause(device) == MMSYSERR_NOERROR;
}

int32_t WaveOutDriver::ResumeOutput() {
    paused = 0;
    return waveOutRestart(device) == MMSYSERR_NOERROR;
}

int32_t WaveOutDriver::SetOutputVolume(int32_t level) {
    const DWORD w = DWORD(level * 63 / 64);
    return waveOutSetVolume(device, ((w << 16) | w) << 10) == MMSYSERR_NOERROR;
}

int32_t WaveOutDriver::ReservedOperation(int32_t, int32_t) { return 0; }
