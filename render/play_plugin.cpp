#include "render/play_plugin.h"

#include "platform/sdl/sdl_host.h"

platform::Host* QuarnOpenSdlHost() {
    try {
        return new platform::SdlHost();
    } catch (...) {
        return nullptr;
    }
}

uint64_t QuarnSdlSamplesPlayed(const platform::Host* host) {
    return static_cast<const platform::SdlHost*>(host)->SamplesPlayed();
}

void QuarnCloseSdlHost(platform::Host* host) { delete static_cast<platform::SdlHost*>(host); }
