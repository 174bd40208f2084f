#include "platform/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <bit>

#include "platform/api.h"
#include "platform/win32/wave_out_device.h"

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

// The listeners translate keys to virtual keys (Escape, Return, space,
// Backspace, Tab, letters, digits) and positions to frame pixels.
EM_JS(void, InstallPage, (const char* title, int width, int height), {
    document.title = UTF8ToString(title);
    const canvas = Module.canvas;
    canvas.width = width;
    canvas.height = height;
    canvas.hidden = false;
    const events = Module.hostEvents = [];
    const fit = () = > {
        const ratio = window.devicePixelRatio || 1;
        let scale = Math.min(innerWidth * ratio / width, innerHeight * ratio / height);
        if (scale >= 1) scale = Math.floor(scale);
        canvas.style.width = (width * scale / ratio) + "px";
        canvas.style.height = (height * scale / ratio) + "px";
    };
    fit();
    addEventListener("resize", fit);
    const virtualKey = (e) = > {
        const named = {Escape : 27, Enter : 13, " " : 32, Backspace : 8, Tab : 9};
        if (e.key in named) return named[e.key];
        if (/ ^[a - zA - Z0 - 9] $ /.test(e.key)) return e.key.toUpperCase().charCodeAt(0);
        return 0;
    };
    const key = (kind) = > (e) = > {
        const code = virtualKey(e);
        if (code == 0) return;
        e.preventDefault();
        events.push([ kind, code, e.repeat ? 1 : 0 ]);
    };
    addEventListener("keydown", key(1));
    addEventListener("keyup", key(2));
    const button = (kind) = > (e) = > {
        if (e.button != 0 && e.button != 2) return;
        const x = Math.floor(e.offsetX * width / canvas.clientWidth);
        const y = Math.floor(e.offsetY * height / canvas.clientHeight);
        events.push([ kind, e.button == 0 ? 0 : 1, x, y ]);
    };
    canvas.addEventListener("mousedown", button(3));
    canvas.addEventListener("mouseup", button(4));
    canvas.addEventListener("mousemove", () = > events.push([5]));
    canvas.addEventListener("contextmenu", (e) = > e.preventDefault());
    document.addEventListener("visibilitychange", () = > events.push([document.hidden ? 7 : 6]));
    addEventListener("focus", () = > events.push([6]));
    addEventListener("blur", () = > events.push([7]));
});

EM_JS(void, HideCanvas, (), { Module.canvas.hidden = true; });

EM_JS(void, SetCanvasCursor, (int visible),
      { Module.canvas.style.cursor = visible ? "default" : "none"; });

// Fills `fields` (kind and up to three values); 0 when the queue is empty.
EM_JS(int, NextPageEvent, (int* fields), {
    const event = Module.hostEvents && Module.hostEvents.shift();
    if (!event) return 0;
    for (let i = 0; i < 4; ++i) HEAP32[(fields >> 2) + i] = event[i] || 0;
    return event[0];
});

EM_JS(void, DrawFrame, (const uint32_t* rgba, int width, int height), {
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module.canvas.getContext("2d").putImageData(new ImageData(pixels, width, height), 0, 0);
    Module.framesPresented = (Module.framesPresented || 0) + 1;
});

EM_ASYNC_JS(void, WaitInBrowser, (double limitMs, int untilPaint), {
    await new Promise((resolve) = > {
        const timer = setTimeout(resolve, limitMs);
        if (untilPaint)
            requestAnimationFrame(() = > {
                clearTimeout(timer);
                resolve();
            });
    });
});

// The page may have made the context in the click that started the program
// (browsers start sound only after a gesture); else it is made here. With
// `recordedAudio` set by the page, every block handed over is kept.
EM_JS(int, OpenWebAudio, (int sampleRate), {
    let context = Module.audioContext;
    if (!context || context.sampleRate != sampleRate) {
        try {
            context = Module.audioContext = new AudioContext({sampleRate : sampleRate});
        } catch (e) {
            return 0;
        }
    }
    const node = Module.audioNode = context.createScriptProcessor(2048, 0, 1);
    node.onaudioprocess = (e) = > {
        const out = e.outputBuffer.getChannelData(0);
        const at = Module._QuarnWebTakeAudio(out.length) >> 1;
        const samples = HEAP16.subarray(at, at + out.length);
        for (let i = 0; i < out.length; ++i) out[i] = samples[i] / 32768;
        if (Module.recordedAudio) Module.recordedAudio.push(samples.slice());
    };
    node.connect(context.destination);
    context.resume();
    return 1;
});

EM_JS(void, CloseWebAudio, (), {
    if (!Module.audioNode) return;
    Module.audioNode.onaudioprocess = null;
    Module.audioNode.disconnect();
    Module.audioNode = null;
});

EM_JS(void, ShowEndedPage, (), {
    if (Module.onEnded) Module.onEnded();
});

// A channel of a 16-bit pixel widened to 8 bits (the top bits repeated).
uint32_t Widen(uint16_t pixel, uint32_t mask) {
    const int bits = std::popcount(mask);
    const uint32_t value = (pixel & mask) >> std::countr_zero(mask);
    return (value << (8 - bits) | value >> (2 * bits - 8)) & 0xFF;
}

}  // namespace

void ShowProgramEnded() { ShowEndedPage(); }

WebHost::WebHost() : start_(emscripten_get_now()) { current = this; }

WebHost::~WebHost() {
    CloseWebAudio();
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
        WaitInBrowser(std::min(wakeAt, fibers_.NextWake().value_or(wakeAt)) - now, 0);
    }
}

bool WebHost::StartThread(std::function<void()> body) {
    fibers_.Start(std::move(body));
    return true;
}

void WebHost::Yield(double limitMs, bool untilPaint) {
    fibers_.RunDue(emscripten_get_now());
    WaitInBrowser(limitMs, untilPaint ? 1 : 0);
    fibers_.RunDue(emscripten_get_now());
}

void WebHost::PumpEvents() {
    int fields[4];
    while (const int kind = NextPageEvent(fields)) {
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
    if (window == owner_) InstallPage(title_.c_str(), screenWidth, screenHeight);
}

void WebHost::WindowDestroyed(HWND window) {
    if (window != owner_) return;
    HideCanvas();
    owner_ = nullptr;
}

void WebHost::ShowCursor(bool visible) { SetCanvasCursor(visible ? 1 : 0); }

void WebHost::Present(const Frame& frame) {
    rgba_.resize(size_t(frame.width) * size_t(frame.height));
    const size_t count = rgba_.size();
    for (size_t i = 0; i < count; ++i) {
        const uint16_t pixel = frame.pixels[i];
        rgba_[i] = Widen(pixel, frame.masks.red) | Widen(pixel, frame.masks.green) << 8 |
                   Widen(pixel, frame.masks.blue) << 16 | 0xFF000000u;
    }
    DrawFrame(rgba_.data(), frame.width, frame.height);
    presentedSinceEmptyPoll_ = true;
    Yield(paintWaitLimitMs, true);
}

bool WebHost::OpenAudio(WaveOutDevice& device) {
    if (device_ != nullptr || OpenWebAudio(int(device.SampleRate())) == 0) return false;
    device_ = &device;
    return true;
}

void WebHost::CloseAudio(WaveOutDevice& device) {
    if (&device != device_) return;
    CloseWebAudio();
    device_ = nullptr;
}

const int16_t* WebHost::TakeAudio(size_t count) {
    audio_.resize(count);
    if (device_ != nullptr) {
        device_->Consume(audio_.data(), count);
    } else {
        std::fill(audio_.begin(), audio_.end(), int16_t{0});
    }
    return audio_.data();
}

}  // namespace platform

extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* QuarnWebTakeAudio(int count) {
    static const int16_t silence[8192] = {};
    if (platform::current == nullptr || count < 0 || count > 8192) return silence;
    return platform::current->TakeAudio(size_t(count));
}
