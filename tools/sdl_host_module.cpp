// quarn-play.so: the SDL host, a module of its own so that only `play` loads
// SDL and the libraries it brings. Its entry points are plain C: the host is
// made, asked and freed here, so no allocation, exception or string of one
// C++ runtime reaches the other. What the host calls in the core (the
// wave-out device it feeds, the window messages) it takes from quarn-tool.
#include <cstdint>

#include "platform/sdl/sdl_host.h"

extern "C" {

// Null when no host could be made.
platform::Host* QuarnOpenSdlHost() noexcept {
    try {
        return new platform::SdlHost();
    } catch (...) {
        return nullptr;
    }
}

uint64_t QuarnSdlSamplesPlayed(const platform::Host* host) noexcept {
    return static_cast<const platform::SdlHost*>(host)->SamplesPlayed();
}

void QuarnCloseSdlHost(platform::Host* host) noexcept {
    delete static_cast<platform::SdlHost*>(host);
}
}
