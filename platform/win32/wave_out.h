// Wave-out subset: one PCM output stream driven by prepared buffers whose
// done flags the device side sets. Buffers play in the order written; a
// reset marks every queued buffer done at once. Mono 16-bit PCM only.
#pragma once

#include "platform/win32/wave_out_types.h"

// WAVE_MAPPER or device 0, CALLBACK_NULL only; no device → MMSYSERR_NODRIVER.
MMRESULT WINAPI waveOutOpen(LPHWAVEOUT device, UINT deviceId, LPCWAVEFORMATEX format,
                            DWORD_PTR callback, DWORD_PTR instance, DWORD openFlags);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT WINAPI waveOutClose(HWAVEOUT device);
MMRESULT WINAPI waveOutReset(HWAVEOUT device);
MMRESULT WINAPI waveOutPause(HWAVEOUT device);
MMRESULT WINAPI waveOutRestart(HWAVEOUT device);
// Low word left, high word right; a mono stream plays at the low word.
MMRESULT WINAPI waveOutSetVolume(HWAVEOUT device, DWORD volume);
// headerSize is sizeof(WAVEHDR) of this build; smaller → MMSYSERR_INVALPARAM.
MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT headerSize);
MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT headerSize);
MMRESULT WINAPI waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT headerSize);
