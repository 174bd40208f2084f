/*
 * Supplies the default thread start and a host run by the steady clock, and selects the host in
 * use. CurrentHost returns the installed pointer or, when that is null, a basic host built on
 * first need, whose clock starts then.
 */
#include "platform/win32/host.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/internal.h"

namespace platform {

bool Host::StartThread(std::function<void()> body) {
    try {
        // Detached, so nothing can join it: whatever the body uses must outlive it.
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

uint64_t RealTimeHost::NowMs() {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void RealTimeHost::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void RealTimeHost::WaitForEvents(std::optional<uint64_t> deadlineMs) {
    const uint64_t now = NowMs();
    // At 1200 with deadline 1500 this sleeps 300 ms; a passed or absent deadline gives 1 ms.
    Sleep(deadlineMs && *deadlineMs > now ? static_cast<uint32_t>(*deadlineMs - now) : 1);
}

void RealTimeHost::ScreenSize(int& width, int& height) {
    width = 640;
    height = 480;
}

namespace {

// Never destroyed: programs call into the layer from static destructors.
Host& BasicHostInstance() {
    static Host* basic = new RealTimeHost;
    return *basic;
}

std::atomic<Host*> installed{nullptr};

}  // namespace

void SetCurrentHost(Host* host) { installed = host; }

Host& CurrentHost() {
    // Loaded once, so the null test and the dereference see the same pointer.
    Host* host = installed.load();
    return host != nullptr ? *host : BasicHostInstance();
}

}  // namespace platform
