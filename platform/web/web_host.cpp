#include "platform/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/api.h"
#include "platform/win32/wave_out_device.h"
#include "platform/win32/window.h"

namespace platform {
namespace {

constexpr int screenWidth = 640, screenHeight = 480;
// A present or an idle pass waits for the next paint, but no longer than
// this: a hidden page paints nothing, and the fibers (the music) go on.
constexpr double paintWaitLimitMs = 100;
// A message wait with no timer due returns after this long, for the core
// to look again.
constexpr double eventWaitLimitMs = 16;

// What the page's listeners queue, in the order they came.
enum EventKind { keyDown = 1, keyUp, buttonDown, buttonUp, pointerMoved, pageShown, pageHidden };

WebHost* current = nullptr;  // the host Web Audio's callback reads from

// The page side, in web_host.js.
extern "C" {
void QuarnInstallPage(const char* title, int width, int height);
void QuarnHideCanvas();
void QuarnSetCursor(int visible);
int QuarnNextEvent(int* fields);
void QuarnDrawFrame(const uint32_t* rgba, int width, int height, const RgbaFrame::Area* changed,
                    int count);
void QuarnWaitInBrowser(double limitMs, int untilPaint);
int QuarnOpenAudio(int sampleRate);
void QuarnCloseAudio();
void QuarnShowEnded();
}

}  // namespace

void ShowProgramEnded() { QuarnShowEnded(); }

WebHost::WebHost() : start_(emscripten_get_now()) { current = this; }

WebHost::~WebHost() {
    QuarnCloseAudio();
    current = nullptr;
}

uint64_t WebHost::NowMs() { return uint64_t(emscripten_get_now() - start_); }

// Sleep(0) waits a millisecond, so a fiber sleeping in a loop lets the
// main program run between its turns.
void WebHost::Sleep(uint32_t ms) {
    const double wakeAt = emscripten_get_now() + std::max<uint32_t>(ms, 1);
    if (fibers_.SleepStarted(wakeAt)) return;
    for (;;) {
        fibers_.RunDue(emscripten_get_now());
        const double now = emscripten_get_now();
        if (now >= wakeAt) return;
        QuarnWaitInBrowser(std::min(wakeAt, fibers_.NextWake().value_or(wakeAt)) - now, 0);
    }
}

bool WebHost::StartThread(std::function<void()> body) {
    fibers_.Start(std::move(body));
    return true;
}

void WebHost::Yield(double limitMs, bool untilPaint) {
    fibers_.RunDue(emscripten_get_now());
    QuarnWaitInBrowser(limitMs, untilPaint ? 1 : 0);
    fibers_.RunDue(emscripten_get_now());
}

void WebHost::PumpEvents() {
    int fields[4];
    while (const int kind = QuarnNextEvent(fields)) {
        switch (kind) {
        case keyDown:
            PostInput(WM_KEYDOWN, WPARAM(fields[1]), fields[2] != 0 ? 0x40000001 : 1);
            break;
        case keyUp:
            PostInput(WM_KEYUP, WPARAM(fields[1]), LPARAM(0xC0000001));
            break;
        case buttonDown:
        case buttonUp: {
            const bool down = kind == buttonDown;
            const UINT left = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            const UINT right = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            PostInput(fields[1] == 0 ? left : right, 0, MAKELPARAM(fields[2], fields[3]));
            break;
        }
        case pointerMoved:
            SendSetCursor();
            break;
        case pageShown:
        case pageHidden:
            SendActivation(kind == pageShown);
            break;
        default:
            break;
        }
    }
}

// A pass of the program's loop that drew nothing (as while inactive) still
// gives the browser its turn.
void WebHost::EmptyPoll() {
    if (!presentedSinceEmptyPoll_) Yield(paintWaitLimitMs, true);
    presentedSinceEmptyPoll_ = false;
}

void WebHost::WaitForEvents(std::optional<uint64_t> deadlineMs) {
    const uint64_t now = NowMs();
    const double limit =
        deadlineMs
            ? std::min<double>(*deadlineMs > now ? double(*deadlineMs - now) : 0, eventWaitLimitMs)
            : eventWaitLimitMs;
    Yield(limit, false);
}

void WebHost::ScreenSize(int& width, int& height) {
    width = screenWidth;
    height = screenHeight;
}

void WebHost::WindowCreated(HWND window, const char* title, std::span<const uint8_t>) {
    if (owner_ != nullptr) return;
    owner_ = window;
    title_ = title;
}

void WebHost::WindowShown(HWND window) {
    if (window == owner_) QuarnInstallPage(title_.c_str(), screenWidth, screenHeight);
}

void WebHost::WindowDestroyed(HWND window) {
    if (window != owner_) return;
    QuarnHideCanvas();
    owner_ = nullptr;
}

void WebHost::ShowCursor(bool visible) { QuarnSetCursor(visible ? 1 : 0); }

// The page redraws only what changed since the frame before: the intro
// draws its text area again every frame, but one row of it changes, and
// its warp every second or sixth frame.
void WebHost::Present(const Frame& frame) {
    const bool rgb555 = frame.masks.green == rgb555Masks.green;
    const std::span<const RgbaFrame::Area> changed =
        canvas_.Update({frame.pixels, frame.width, frame.height, frame.pitch, rgb555});
    QuarnDrawFrame(canvas_.Rgba(), frame.width, frame.height, changed.data(), int(changed.size()));
    presentedSinceEmptyPoll_ = true;
    Yield(paintWaitLimitMs, true);
}

bool WebHost::OpenAudio(WaveOutDevice& device) {
    if (device_ != nullptr || QuarnOpenAudio(int(device.SampleRate())) == 0) return false;
    device_ = &device;
    return true;
}

void WebHost::CloseAudio(WaveOutDevice& device) {
    if (&device != device_) return;
    QuarnCloseAudio();
    device_ = nullptr;
}

size_t WebHost::TakeAudio(size_t count) {
    audio_.resize(count);
    return device_ != nullptr ? device_->Consume(audio_.data(), count) : 0;
}

}  // namespace platform

// The sound's callback: takes up to `count` samples (at most a minute's
// worth) from the wave-out queue into QuarnWebAudioSamples() and returns
// how many came from the queue.
extern "C" EMSCRIPTEN_KEEPALIVE int QuarnWebTakeAudio(int count) {
    constexpr int limit = 60 * 48000;
    if (platform::current == nullptr || count <= 0 || count > limit) return 0;
    return int(platform::current->TakeAudio(size_t(count)));
}

extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* QuarnWebAudioSamples() {
    return platform::current != nullptr ? platform::current->AudioSamples() : nullptr;
}
