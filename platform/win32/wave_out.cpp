/*
 * Implements the waveOut calls on top of WaveOutDevice objects. A handle is the device's address,
 * and a mutex-guarded set records which addresses are open, so each call taking a handle looks it
 * up before using it. Opening creates a device, offers it to the current host and registers it;
 * closing undoes this in the order host, set, memory. Writing passes prepared headers to the
 * device's queue, and the flags in those headers are read and changed atomically because the
 * device side shares them.
 */
#include "platform/win32/wave_out.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "platform/win32/host.h"
#include "platform/win32/wave_out_device.h"

namespace platform {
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

// Compares the address without dereferencing it, so a closed or made-up handle gives null. The
// lock ends with the lookup: the result stays usable only while no other thread closes the device.
WaveOutDevice* Find(HWAVEOUT handle) {
    OpenDevices& state = openDevices();
    std::lock_guard lock(state.mutex);
    auto* device = reinterpret_cast<WaveOutDevice*>(handle);
    return state.devices.contains(device) ? device : nullptr;
}

// The derived fields must agree with the rate: mono 16-bit takes 2 bytes a sample, so 44100 needs
// nAvgBytesPerSec 88200. cbSize is not looked at.
bool SupportedFormat(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == 1 && f.wBitsPerSample == 16 &&
           f.nBlockAlign == 2 && f.nSamplesPerSec >= minDeviceRate && f.nSamplesPerSec <= maxDeviceRate &&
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
    // When the host refuses, the unique_ptr frees the device, and *handle and the set stay
    // untouched.
    if (!CurrentHost().OpenAudio(*device)) return MMSYSERR_NODRIVER;
    OpenDevices& state = openDevices();
    std::lock_guard lock(state.mutex);
    // From here the open handle owns the device; waveOutClose deletes it.
    state.devices.insert(device.get());
    *handle = reinterpret_cast<HWAVEOUT>(device.release());
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT handle) {
    WaveOutDevice* device = Find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    // A device with queued buffers is not closed; waveOutReset empties the queue first.
    if (!device->Idle()) return WAVERR_STILLPLAYING;
    // The host goes first because its audio thread may still be pulling samples from the device,
    // which has to exist until the host has let go.
    CurrentHost().CloseAudio(*device);
    {
        OpenDevices& state = openDevices();
        std::lock_guard lock(state.mutex);
        // Erased before the delete, so Find cannot return an address that is already freed.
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
    // Sets one bit and keeps the others, so preparing a header twice changes nothing.
    std::atomic_ref<DWORD>(header->dwFlags).fetch_or(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT headerSize) {
    if (Find(handle) == nullptr) return MMSYSERR_INVALHANDLE;
    if (const MMRESULT bad = CheckHeader(header, headerSize)) return bad;
    std::atomic_ref<DWORD> flags(header->dwFlags);
    // A queued header is still in the device's hands, so it keeps its prepared flag until it is
    // played or reset.
    if ((flags.load() & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    flags.fetch_and(~DWORD{WHDR_PREPARED});
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT headerSize) {
    WaveOutDevice* device = Find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (const MMRESULT bad = CheckHeader(header, headerSize)) return bad;
    const DWORD flags = std::atomic_ref<DWORD>(header->dwFlags).load();
    // Tested before the queue flag, so a header with neither flag reports WAVERR_UNPREPARED.
    if ((flags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
    if ((flags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    // The host sees the samples before the buffer is queued, and so before the device side can
    // consume it or mark it done.
    CurrentHost().AudioWritten(*device, reinterpret_cast<const int16_t*>(header->lpData),
                               SampleCount(*header));
    return device->Write(header);
}
