#include "platform/sdl/sdl_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/api.h"
#include "io/printable_text.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/window_icon.h"
#include "platform/win32/wave_out_device.h"
#include "platform/win32/window.h"

namespace platform {
namespace {

// The buffer length asked of SDL: at 22050 samples a second, 1024 samples last about 46 ms. A
// smaller one shortens the delay but leaves less time to refill.
constexpr Uint16 audioCallbackSamples = 1024;
constexpr int fallbackRefreshHz = 60;
// A window is sized in whole factors of the display mode the program sets.
constexpr int windowFrameWidth = 640, windowFrameHeight = 480;

// The virtual key of an SDL key, for the keys a program may ask about; 0
// for the rest.
WPARAM VirtualKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_RETURN:
        return VK_RETURN;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    default:
        // Letters and digits have their ASCII capitals and digits as virtual keys, so SDLK_q
        // becomes 'Q'.
        if (key >= SDLK_a && key <= SDLK_z) return WPARAM('A' + (key - SDLK_a));
        if (key >= SDLK_0 && key <= SDLK_9) return WPARAM('0' + (key - SDLK_0));
        return 0;
    }
}

// Keeps what SDL and the libraries under it print while they probe the
// environment (a Wayland socket that is not there, a sound card that is
// missing) off the user's terminal, for as long as it lives. The program's
// own threads print nothing meanwhile.
class QuietStderr {
  public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_;
};

// The display's mode of exactly width × height, the largest refresh rate
// first as SDL lists them.
bool OfferedMode(int display, int width, int height, SDL_DisplayMode& found) {
    for (int i = 0, count = SDL_GetNumDisplayModes(display); i < count; ++i)
        if (SDL_GetDisplayMode(display, i, &found) == 0 && found.w == width && found.h == height)
            return true;
    return false;
}

UINT ButtonMessage(Uint8 button, bool down) {
    if (button == SDL_BUTTON_LEFT) return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    if (button == SDL_BUTTON_RIGHT) return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    // Zero tells Translate to post nothing, as for the middle button.
    return 0;
}

// Video, or none. Without a display SDL falls back to a driver that shows
// nothing (offscreen, dummy); that counts as no display unless a driver was
// asked for by name, as the tests do.
bool OpenVideo() {
    const bool opened = [] {
        const QuietStderr quiet;
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }();
    if (!opened) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool showsNothing = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 ||
                                                    std::strcmp(driver, "dummy") == 0);
    if (showsNothing && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

}  // namespace

SdlHost::SdlHost(const DesktopOptions& options)
    : options_(options), video_(OpenVideo()), start_(SDL_GetTicks64()) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Exclusive full screen would otherwise give the mode back on Alt+Tab.
    if (options.keepRunning) SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
}

// SDL reports an error as a negative count, which becomes 0 here.
int SdlHost::DisplayCount() const { return video_ ? std::max(SDL_GetNumVideoDisplays(), 0) : 0; }

SdlHost::~SdlHost() {
    // Audio goes first because its callback uses this object. The renderer has to go before its
    // window, and SDL_Quit after everything SDL made.
    CloseAudioDevice();
    CloseDisplay();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
}

uint64_t SdlHost::NowMs() { return SDL_GetTicks64() - start_; }

void SdlHost::Sleep(uint32_t ms) { SDL_Delay(ms); }

void SdlHost::PumpEvents() {
    if (!video_) return;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) Translate(event);
}

void SdlHost::WaitForEvents(std::optional<uint64_t> deadlineMs) {
    const uint64_t now = NowMs();
    // The deadline is on NowMs's clock. At 400, a deadline of 650 waits 250 ms; one of 300 waits
    // 0, where a plain unsigned subtraction would wrap to a huge number. The cap of one second
    // also keeps the value within int, and callers must expect to return before a distant
    // deadline.
    const int timeout =
        deadlineMs ? int(std::min<uint64_t>(*deadlineMs > now ? *deadlineMs - now : 0, 1000))
                   : 1000;
    if (video_) {
        // With no event to fill in, SDL leaves what arrived in the queue, where PumpEvents finds
        // it.
        SDL_WaitEventTimeout(nullptr, timeout);
    } else {
        SDL_Delay(Uint32(timeout));
    }
}

void SdlHost::Translate(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (HostKey(event.key)) break;
        if (const WPARAM key = VirtualKey(event.key.keysym.sym); key != 0) {
            const bool down = event.type == SDL_KEYDOWN;
            const LPARAM flags =
                down ? (event.key.repeat != 0 ? 0x40000001 : 1) : LPARAM(0xC0000001);
            PostInput(down ? WM_KEYDOWN : WM_KEYUP, key, flags);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (const UINT message =
                ButtonMessage(event.button.button, event.type == SDL_MOUSEBUTTONDOWN))
            PostInput(message, 0, MAKELPARAM(event.button.x, event.button.y));
        break;
    case SDL_MOUSEMOTION:
        SendSetCursor();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) SendActivation(true);
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !options_.keepRunning)
            SendActivation(false);
        if (event.window.event == SDL_WINDOWEVENT_ENTER) SendSetCursor();
        break;
    case SDL_QUIT:
        PostInput(WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

// F11 and Alt+Enter, F10, F12 and Print are the host's: the program never
// sees them (nor that Return). Each acts once when pressed.
bool SdlHost::HostKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    void (SdlHost::*action)() = nullptr;
    if (code == SDLK_F11 || (code == SDLK_RETURN && (key.keysym.mod & KMOD_ALT) != 0))
        action = &SdlHost::ToggleFullScreen;
    if (code == SDLK_F10) action = &SdlHost::NextFilter;
    if (code == SDLK_F12 || code == SDLK_PRINTSCREEN) action = &SdlHost::TakeScreenshot;
    if (action == nullptr) return false;
    if (key.type == SDL_KEYDOWN && key.repeat == 0) (this->*action)();
    return true;
}

void SdlHost::ScreenSize(int& width, int& height) {
    SDL_DisplayMode mode;
    if (video_ && SDL_GetDesktopDisplayMode(options_.display, &mode) == 0) {
        width = mode.w;
        height = mode.h;
    } else {
        width = 640;
        height = 480;
    }
}

void SdlHost::WindowCreated(HWND window, const char* title, std::span<const uint8_t> icon) {
    if (!video_ || window_ != nullptr) return;
    const SDL_Rect place = options_.fullScreen ? ScreenArea() : WindowArea();
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    // Without a GL library to load, a window without GL, for SDL's renderer.
    window_ =
        SDL_CreateWindow(title, place.x, place.y, place.w, place.h, flags | SDL_WINDOW_OPENGL);
    if (window_ == nullptr) {
        noGl_ = SDL_GetError();
        window_ = SDL_CreateWindow(title, place.x, place.y, place.w, place.h, flags);
    }
    if (window_ == nullptr) return;
    owner_ = window;
    title_ = title;
    if (options_.fullScreen) EnterFullScreen();
    if (SDL_Surface* picture = DecodeWindowIcon(icon)) {
        SDL_SetWindowIcon(window_, picture);
        SDL_FreeSurface(picture);
    }
}

// The whole display the options name.
SDL_Rect SdlHost::ScreenArea() {
    SDL_Rect bounds{0, 0, 0, 0};
    // If SDL cannot tell the bounds, the place stays 0, 0 and the size comes from ScreenSize,
    // which has a fallback of its own.
    if (SDL_GetDisplayBounds(options_.display, &bounds) != 0) ScreenSize(bounds.w, bounds.h);
    return bounds;
}

// The window's size in whole factors, centred on its display.
SDL_Rect SdlHost::WindowArea() {
    // Starting from the frame's size gives factor 1 should the query below fail.
    SDL_Rect usable{0, 0, windowFrameWidth, windowFrameHeight};
    SDL_GetDisplayUsableBounds(options_.display, &usable);
    // A usable area of 1920x1040 gives min(3, 2) = 2, a window of 1280x960. A factor from the
    // options is taken as it is, even if the window then exceeds the display.
    const int factor =
        options_.windowScale != 0
            ? options_.windowScale
            : LargestWindowScale(usable.w, usable.h, windowFrameWidth, windowFrameHeight);
    // This is a code SDL understands as "centre on that display", not a coordinate, so no
    // arithmetic may be done on it.
    const int centre = SDL_WINDOWPOS_CENTERED_DISPLAY(options_.display);
    return SDL_Rect{centre, centre, windowFrameWidth * factor, windowFrameHeight * factor};
}

// The window is given the size and place it is to have first: without a
// window manager (as on a bare X server) asking for full screen moves
// nothing.
void SdlHost::ToggleFullScreen() {
    if (window_ == nullptr) return;
    options_.fullScreen = !options_.fullScreen;
    if (options_.fullScreen) {
        EnterFullScreen();
        return;
    }
    SDL_SetWindowFullscreen(window_, 0);
    const SDL_Rect place = WindowArea();
    SDL_SetWindowSize(window_, place.w, place.h);
    SDL_SetWindowPosition(window_, place.x, place.y);
}

// Desktop: borderless at the desktop's size. Exclusive: the display set to
// the frame's size where it offers that mode, else kept at the desktop's,
// the frame scaled over it.
void SdlHost::EnterFullScreen() {
    const SDL_Rect place = ScreenArea();
    SDL_SetWindowSize(window_, place.w, place.h);
    SDL_SetWindowPosition(window_, place.x, place.y);
    if (options_.fullScreenMode == FullScreenMode::desktop) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_DisplayMode mode{};
    if (!OfferedMode(options_.display, windowFrameWidth, windowFrameHeight, mode)) {
        Notice("the display offers no 640x480 mode; the picture is scaled to its own");
        SDL_GetDesktopDisplayMode(options_.display, &mode);
    }
    SDL_SetWindowDisplayMode(window_, &mode);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN);
}

void SdlHost::NextFilter() {
    Filter next = Filter((int(options_.filter) + 1) % filterCount);
    if (next == Filter::crt && gl_ == nullptr) next = Filter((int(next) + 1) % filterCount);
    options_.filter = next;
    std::fprintf(stderr, "quarn: filter %s\n", FilterName(next));
}

void SdlHost::TakeScreenshot() {
    if (shown_.empty()) return;
    const Frame frame{shown_.data(), shownWidth_, shownHeight_, rgb565Masks, shownWidth_};
    try {
        const std::string path =
            platform::SaveScreenshot(ScreenshotFolder(std::getenv), frame, std::time(nullptr));
        std::fprintf(stderr, "quarn: saved %s\n", PrintableText(path).c_str());
        SDL_SetWindowTitle(window_, (title_ + " - " + path).c_str());
    } catch (const ScreenshotError& error) {
        std::fprintf(stderr, "quarn: the screenshot was not saved: %s\n", error.what());
    }
}

// A line on stderr, once for each text.
void SdlHost::Notice(const std::string& text) {
    if (std::find(said_.begin(), said_.end(), text) != said_.end()) return;
    said_.push_back(text);
    std::fprintf(stderr, "quarn: %s\n", text.c_str());
}

void SdlHost::WindowShown(HWND window) {
    if (window != owner_ || window_ == nullptr) return;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
}

void SdlHost::WindowDestroyed(HWND window) {
    if (window != owner_ || window_ == nullptr) return;
    // The renderer draws into this window and must be gone before it. With both pointers cleared,
    // WindowCreated can make a new window.
    CloseDisplay();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    owner_ = nullptr;
}

void SdlHost::ShowCursor(bool visible) {
    if (video_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// On stderr and in a box, so that a program started from the desktop's
// menu does not fail unseen; SDL makes one even where the display could not
// start, wherever there is a desktop at all.
bool SdlHost::ShowMessageBox(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s%s", caption, text,
                 std::string_view(text).ends_with('\n') ? "" : "\n");
    const QuietStderr quiet;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, window_);
    return true;
}

void SdlHost::Beep(UINT) {
    // The terminal check keeps the bell character out of a redirected log.
    if (isatty(STDERR_FILENO)) std::fputc('\a', stderr);
}

HRESULT SdlHost::StartDisplayStep(DisplayStep step, HWND window) {
    HRESULT result = DD_OK;
    if (step == DisplayStep::create && !video_) result = DDERR_NODIRECTDRAWHW;
    if (step == DisplayStep::cooperativeLevel)
        result = window != owner_ || window_ == nullptr ? DDERR_INVALIDPARAMS : StartPresenting();
    if (result != DD_OK) displayFailed_ = true;
    return result;
}

// GL with the filters' shaders, else SDL's renderer, which has no crt.
HRESULT SdlHost::StartPresenting() {
    if (gl_ != nullptr || renderer_ != nullptr) return DD_OK;
    std::string why = noGl_;
    if (why.empty()) gl_ = GlPresenter::Create(window_, options_.vsync, why);
    if (gl_ != nullptr) {
        StartPacing();
        return DD_OK;
    }
    Notice("no OpenGL (" + PrintableText(why) +
           "); the picture is drawn without shaders, the crt filter as sharp");
    renderer_ = SDL_CreateRenderer(
        window_, -1, SDL_RENDERER_ACCELERATED | (options_.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) return DDERR_GENERIC;
    StartPacing();
    return DD_OK;
}

// The options' filter where it can be drawn; the crt look needs the
// shaders and at least twice the frame's size, else it shows as sharp.
Filter SdlHost::FilterFor(const SDL_Rect& area) {
    if (options_.filter != Filter::crt) return options_.filter;
    if (gl_ == nullptr) return Filter::sharp;
    if (area.w >= 2 * windowFrameWidth && area.h >= 2 * windowFrameHeight) return Filter::crt;
    if (!crtTooSmallSaid_)
        Notice("the crt filter needs the picture at twice 640x480 or more; below, it shows as sharp");
    crtTooSmallSaid_ = true;
    return Filter::sharp;
}

void SdlHost::Keep(const Frame& frame) {
    shown_.resize(size_t(frame.width) * size_t(frame.height));
    shownWidth_ = frame.width;
    shownHeight_ = frame.height;
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(&shown_[size_t(y) * size_t(frame.width)],
                    frame.pixels + size_t(y) * size_t(frame.pitch),
                    size_t(frame.width) * sizeof(uint16_t));
}

void SdlHost::Present(const Frame& frame) {
    if (gl_ == nullptr && renderer_ == nullptr) return;
    Keep(frame);
    int outputWidth = frame.width, outputHeight = frame.height;
    if (gl_ != nullptr) {
        gl_->OutputSize(outputWidth, outputHeight);
    } else {
        SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    }
    const Placement placement =
        PlaceFrame(options_.scaling, outputWidth, outputHeight, frame.width, frame.height);
    const Filter filter = FilterFor(placement.area);
    if (gl_ != nullptr) {
        gl_->Draw(frame, placement, filter);
    } else {
        RenderWithSdl(frame, placement, filter);
    }
    if (paced_) WaitForRefresh();
}

void SdlHost::RenderWithSdl(const Frame& frame, const Placement& placement, Filter filter) {
    if (texture_ == nullptr || textureWidth_ != frame.width || textureHeight_ != frame.height) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                     frame.width, frame.height);
        textureWidth_ = frame.width;
        textureHeight_ = frame.height;
        if (texture_ == nullptr) return;
    }
    SDL_UpdateTexture(texture_, nullptr, frame.pixels, frame.pitch * int(sizeof(uint16_t)));
    SDL_SetTextureScaleMode(
        texture_, filter == Filter::bilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    // Without render targets, or on the CPU, sharp goes straight to the
    // area, nearest neighbour.
    SDL_Texture* source =
        filter == Filter::sharp && placement.filtered && filterOnGpu_ && Prescale(placement, frame)
            ? prescaled_
            : texture_;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, source, nullptr, &placement.area);
    SDL_RenderPresent(renderer_);
}

// Draws the frame, nearest neighbour, into prescaled_, which the GPU then
// filters on its way to the area.
bool SdlHost::Prescale(const Placement& placement, const Frame& frame) {
    // A 640x480 frame on 1366x768 has factors of 2, so this texture is 1280x960 and is then
    // filtered down to 1024x768.
    const int width = frame.width * placement.prescaleX;
    const int height = frame.height * placement.prescaleY;
    if (prescaled_ == nullptr || prescaledWidth_ != width || prescaledHeight_ != height) {
        if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_TARGET, width, height);
        prescaledWidth_ = width;
        prescaledHeight_ = height;
        if (prescaled_ == nullptr) return false;
        // Linear filtering applies when this texture is read, on the way to the area. Drawing into
        // it reads texture_, which stays nearest neighbour.
        SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    if (SDL_SetRenderTarget(renderer_, prescaled_) != 0) return false;
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    // Null makes the window the target again; without this, Present would go on drawing into the
    // texture.
    SDL_SetRenderTarget(renderer_, nullptr);
    return true;
}

void SdlHost::StartPacing() {
    SDL_RendererInfo info;
    const bool known = renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0;
    paced_ =
        gl_ != nullptr ? !gl_->Vsync() : !known || (info.flags & SDL_RENDERER_PRESENTVSYNC) == 0;
    // SDL's software renderer filters too slowly to keep the refresh rate
    // (37 frames a second for 1366 x 768 on Xvfb).
    filterOnGpu_ = known && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
    SDL_DisplayMode mode;
    const int hz = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : fallbackRefreshHz;
    refreshPeriod_ =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1)) /
        hz;
    nextRefresh_ = std::chrono::steady_clock::now();
}

// Sleeps until the next refresh would come; a late present starts the
// count again rather than hurrying to catch up.
void SdlHost::WaitForRefresh() {
    const auto now = std::chrono::steady_clock::now();
    nextRefresh_ += refreshPeriod_;
    // With a 16.7 ms period and the last refresh at 100 ms, the next is due at 116.7. A present at
    // 110 sleeps 6.7 ms; one at 120 returns at once and moves the count to 120, making 136.7 the
    // next.
    if (nextRefresh_ < now) {
        nextRefresh_ = now;
        return;
    }
    std::this_thread::sleep_until(nextRefresh_);
}

void SdlHost::CloseDisplay() {
    gl_.reset();
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    prescaled_ = nullptr;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
}

void SdlHost::FillAudio(void* host, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlHost*>(host);
    // This runs on SDL's audio thread. SDL counts bytes, the device 16-bit samples: 2048 bytes ask
    // for 1024.
    const size_t taken =
        self->device_->Consume(reinterpret_cast<int16_t*>(stream), size_t(bytes) / sizeof(int16_t));
    // Relaxed order is enough, as the counter guards no other data.
    self->samplesPlayed_.fetch_add(taken, std::memory_order_relaxed);
}

bool SdlHost::OpenAudio(WaveOutDevice& device) {
    if (audio_ != 0 || options_.mute) return false;
    const QuietStderr quiet;
    if (!audioSystem_) audioSystem_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!audioSystem_) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = int(device.SampleRate());
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = audioCallbackSamples;
    wanted.callback = FillAudio;
    wanted.userdata = this;
    device_ = &device;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr,
                                 0);  // SDL converts to what the card takes
    if (audio_ == 0) {
        device_ = nullptr;
        return false;
    }
    SDL_PauseAudioDevice(audio_, 0);
    return true;
}

void SdlHost::CloseAudio(WaveOutDevice& device) {
    // A device that is not the open one, such as one OpenAudio refused, must not stop the sound of
    // another.
    if (&device == device_) CloseAudioDevice();
}

void SdlHost::CloseAudioDevice() {
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);  // waits for a running callback
    audio_ = 0;
    // Cleared only after the close, when no callback can still be reading it.
    device_ = nullptr;
}

}  // namespace platform
