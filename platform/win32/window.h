// The window manager's calls for hosts, beside the Win32 names: installing a
// host, and what a host hands in (input, activation, the cursor) or asks
// (the next timer).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/win32/types.h"

namespace platform {

class Host;  // platform/win32/host.h

// Installs `host` (null: the basic host) and resets the window manager's
// state, so every run starts without classes, windows, timers or messages.
void InstallHost(Host* host);

// Host → core, main thread only. Input goes to the active window.
void PostInput(UINT message, WPARAM wParam, LPARAM lParam);
// Sent at the next message check; repeats of the current state are dropped.
void SendActivation(bool active);
void SendSetCursor();
// Earliest due time of any timer, on NowMs's clock.
std::optional<uint64_t> NextTimerDue();

}  // namespace platform
