#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "platform/win32/host.h"
#include "platform/win32/wave_out_device.h"

namespace platform {
namespace {

std::atomic_ref<DWORD> Flags(WAVEHDR& header) { return std::atomic_ref<DWORD>(header.dwFlags); }

void FinishBuffer(WAVEHDR& header) {
    Flags(header).fetch_and(~DWORD{WHDR_INQUEUE});
    Flags(header).fetch_or(WHDR_DONE);
}

size_t SampleCount(const WAVEHDR& header) { return header.dwBufferLength / sizeof(int16_t); }

int16_t Scaled(int16_t sample, uint32_t volume) {
    return static_cast<int16_t>(int32_t{sample} * static_cast<int32_t>(volume) / 0xFFFF);
}

}  // namespace

size_t WaveOutDevice::Consume(int16_t* out, size_t count) {
    std::lock_guard lock(mutex_);
    size_t taken = 0;
    while (!paused_ && taken < count && !queue_.empty()) {
        WAVEHDR& front = *queue_.front();
        const size_t available = SampleCount(front) - playedInFront_;
        const size_t step = std::min(available, count - taken);
        if (out != nullptr) {
            for (size_t i = 0; i < step; ++i) {
                int16_t sample;
                std::memcpy(&sample, front.lpData + (playedInFront_ + i) * sizeof sample,
                            sizeof sample);
                out[taken + i] = Scaled(sample, volume_);
            }
        }
        taken += step;
        playedInFront_ += step;
        if (playedInFront_ == SampleCount(front)) {
            queue_.pop_front();
            playedInFront_ = 0;
            FinishBuffer(front);
        }
    }
    if (out != nullptr) std::fill(out + taken, out + count, int16_t{0});
    return taken;
}

MMRESULT WaveOutDevice::Write(WAVEHDR* header) {
    std::lock_guard lock(mutex_);
    Flags(*header).fetch_and(~DWORD{WHDR_DONE});
    if (SampleCount(*header) == 0) {  // nothing to play: done at once
        FinishBuffer(*header);
        return MMSYSERR_NOERROR;
    }
    Flags(*header).fetch_or(WHDR_INQUEUE);
    queue_.push_back(header);
    return MMSYSERR_NOERROR;
}

void WaveOutDevice::Reset() {
    std::lock_guard lock(mutex_);
    for (WAVEHDR* header : queue_) FinishBuffer(*header);
    queue_.clear();
    playedInFront_ = 0;
}

void WaveOutDevice::SetPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

void WaveOutDevice::SetVolume(DWORD volume) {
    std::lock_guard lock(mutex_);
    volume_ = volume & 0xFFFF;
}

bool WaveOutDevice::Idle() {
    std::lock_guard lock(mutex_);
    return queue_.empty();
}

namespace {

struct OpenDevices {
    std::mutex mutex;
    std::set<WaveOutDevice*> devices;
};

// Never destroyed: the program closes its device from a static destructor.
OpenDevices& openDevices() {
    static OpenDevices* state = new OpenDevices;
    return *state;
}

WaveOutDevice* Find(HWAVEOUT handle) {
    OpenDevices& state = openDevices();
    std::lock_guard lock(state.mutex);
    auto* device = reinterpret_cast<WaveOutDevice*>(handle);
    return state.devices.contains(device) ? device : nullptr;
}

bool SupportedFormat(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == 1 && f.wBitsPerSample == 16 &&
           f.nBlockAlign == 2 && f.nSamplesPerSec >= 1000 && f.nSamplesPerSec <= 192000 &&
           f.nAvgBytesPerSec == f.nSamplesPerSec * 2;
}

MMRESULT CheckHeader(WAVEHDR* header, UINT headerSize) {
    if (header == nullptr || headerSize < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

}  // namespace
}  // namespace platform

using namespace platform;

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR,
                            DWORD_PTR, DWORD openFlags) {
    if (handle == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    if (openFlags != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
    if (!SupportedFormat(*format)) return WAVERR_BADFORMAT;
    auto device = std::make_unique<WaveOutDevice>(format->nSamplesPerSec);
    if (!CurrentHost().OpenAudio(*device)) return MMSYSERR_NODRIVER;
    OpenDevices& state = openDevices();
    std::lock_guard lock(state.mutex);
    state.devices.insert(device.get());
    *handle = reinterpret_cast<HWAVEOUT>(device.release());
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT handle) {
    WaveOutDevice* device = Find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (!device->Idle()) return WAVERR_STILLPLAYING;
    CurrentHost().CloseAudio(*device);
    {
        OpenDevices& state = openDevices();
        std::lock_guard lock(state.mutex);
        state.devices.erase(device);
    }
    delete device;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutReset(HWAVEOUT handle) {
    WaveOutDevice* device = Find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    device->Reset();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPause(HWAVEOUT handle) {
    WaveOutDevice* device = Find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    device->SetPaused(true);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutRestart(HWAVEOUT handle) {
    WaveOutDevice* device = Find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    device->SetPaused(false);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutSetVolume(HWAVEOUT handle, DWORD volume) {
    WaveOutDevice* device = Find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    device->SetVolume(volume);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT headerSize) {
    if (Find(handle) == nullptr) return MMSYSERR_INVALHANDLE;
    if (const MMRESULT bad = CheckHeader(header, headerSize)) return bad;
    std::atomic_ref<DWORD>(header->dwFlags).fetch_or(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT headerSize) {
    if (Find(handle) == nullptr) return MMSYSERR_INVALHANDLE;
    if (const MMRESULT bad = CheckHeader(header, headerSize)) return bad;
    std::atomic_ref<DWORD> flags(header->dwFlags);
    if ((flags.load() & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    flags.fetch_and(~DWORD{WHDR_PREPARED});
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT headerSize) {
    WaveOutDevice* device = Find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (const MMRESULT bad = CheckHeader(header, headerSize)) return bad;
    const DWORD flags = std::atomic_ref<DWORD>(header->dwFlags).load();
    if ((flags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
    if ((flags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    CurrentHost().AudioWritten(*device, reinterpret_cast<const int16_t*>(header->lpData),
                               SampleCount(*header));
    return device->Write(header);
}
