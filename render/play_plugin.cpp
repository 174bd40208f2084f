/*
 * Plays sound through SDL's default device, whose thread pulls samples from the caller's callback.
 * A handle holds the device and one reference on SDL's audio subsystem; closing returns both, and
 * a failed open undoes its earlier steps. Other threads may read the running count meanwhile.
 */
#include "render/play_plugin.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>

struct QuarnAudioOut {
    QuarnAudioFill fill;
    void* user;
    std::atomic<uint64_t> played{0};
    SDL_AudioDeviceID device = 0;
};

namespace {

// Large enough to keep up under load, small enough that a pause or a seek
// is heard within a few hundredths of a second.
constexpr Uint16 callbackSamples = 1024;

// For 1024 mono samples SDL passes 2048 bytes, and fill is asked for 1024.
void Fill(void* userdata, Uint8* stream, int bytes) {
    auto* out = static_cast<QuarnAudioOut*>(userdata);
    const size_t taken =
        out->fill(out->user, reinterpret_cast<int16_t*>(stream), size_t(bytes) / sizeof(int16_t));
    // Relaxed is enough: the count orders no other data.
    out->played.fetch_add(taken, std::memory_order_relaxed);
}

void Refuse(char* error, size_t size) {
    if (size > 0) std::snprintf(error, size, "%s", SDL_GetError());
}

}  // namespace

extern "C" QuarnAudioOut* QuarnAudioOpen(int rate, QuarnAudioFill fill, void* user, char* error,
                                         size_t errorSize) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Refuse(error, errorSize);
        return nullptr;
    }
    auto* out = new (std::nothrow) QuarnAudioOut{fill, user};
    if (out == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (errorSize > 0) std::snprintf(error, errorSize, "out of memory");
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = callbackSamples;
    wanted.callback = Fill;
    wanted.userdata = out;
    // SDL converts to what the card takes.
    out->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (out->device == 0) {
        // Copied first, since the cleanup's SDL calls could replace the message.
        Refuse(error, errorSize);
        delete out;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens devices paused, so callbacks start only here.
    SDL_PauseAudioDevice(out->device, 0);
    return out;
}

extern "C" uint64_t QuarnAudioSamplesPlayed(const QuarnAudioOut* out) {
    return out->played.load(std::memory_order_relaxed);
}

extern "C" void QuarnAudioClose(QuarnAudioOut* out) {
    // Must precede the delete: until it returns, a callback may still use out.
    SDL_CloseAudioDevice(out->device);
    delete out;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
