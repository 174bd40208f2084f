// The plain C entry points of quarn-play.so, the SDL host as a plugin: the
// host is made, asked and freed inside the plugin, so no allocation,
// exception or string of one C++ runtime reaches the other (quarn-tool links
// its own into itself). What the host calls in the core (the wave-out device
// it feeds, the window messages) it takes from quarn-tool.
#pragma once

#include <cstdint>

#include "platform/win32/host.h"

extern "C" {

// Null when no host could be made.
platform::Host* QuarnOpenSdlHost();
// See SdlHost::SamplesPlayed.
uint64_t QuarnSdlSamplesPlayed(const platform::Host* host);
void QuarnCloseSdlHost(platform::Host* host);
}
