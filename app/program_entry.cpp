/*
 * Starts the intro, runs its message loop and shuts it down. WinMain calls InitIntro, which makes
 * the window, the display, the pictures, the first page and the music in that order, then handles
 * at most one message and renders at most one frame per pass. The window procedure steers the loop
 * through appActive and turns the page when the timer fires. Each way of ending a running intro
 * leads to DestroyWindow, whose WM_DESTROY releases the audio and the display and so ends the
 * loop.
 */
#include "app/program_entry.h"

#include <algorithm>
#include <limits>

#include "app/frame_composition.h"
#include "app/resource_data.h"
#include "app/resource_ids.h"
#include "effects/screen_layout.h"
#include "app/shell_state.h"
#include "audio/wave_out_driver.h"
#include "display/display_device.h"
#include "display/image_surfaces.h"
#include "effects/page_texts.h"
#include "effects/text_pages.h"
#include "effects/warp.h"
#include "music/sequencer.h"
#include "pixels/pixel_format.h"

namespace {

// Built on first use rather than before every start of every program that
// links the intro (the tools do): zeroing the driver's volume table alone
// touches 68 KB. Members are destroyed in reverse, so the wave-out device is
// closed before the sequencer lets go of its module.
struct IntroAudio {
    Sequencer sequencer;
    WaveOutDriver waveOut;
};

IntroAudio& Audio() {
    static IntroAudio audio;
    return audio;
}

constexpr char className[] = "Zorvan Intro, Codename: QUARN";
constexpr char windowTitle[] = "Zorvan 1999";
constexpr UINT simpleBeep = 0xFFFFFFFF;

void RegisterIntroClass(HINSTANCE instance) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT;
    windowClass.lpfnWndProc = IntroWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszMenuName = className;
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
}

// WM_CREATE is handled inside this call, so screenRect is set before mainWindow is. The size is
// that of the desktop mode, since StartDisplay has not run yet.
HWND CreateIntroWindow(HINSTANCE instance) {
    return CreateWindowExA(WS_EX_TOPMOST, className, windowTitle, WS_POPUP, 0, 0,
                           GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                           nullptr, instance, nullptr);
}

// The display could not be set up: tell the user, give everything back.
int FailStartUp(HRESULT result) {
    char text[256];
    wsprintfA(text, "Direct Draw Init Failed (%08lx)\n", static_cast<DWORD>(result));
    // The box comes before the clean-up because mainWindow is its owner and must still exist.
    MessageBoxA(mainWindow, text, "ERROR", MB_OK);
    ReleaseAll();
    // This sends WM_DESTROY, whose handler calls ReleaseAll a second time.
    DestroyWindow(mainWindow);
    return 0;
}

// Runs after StartDisplay, which the off-screen surface depends on. A missing texture reaches
// LoadTexture as an empty span.
void StartWarp() {
    BuildWarpTables();
    LoadTexture(LoadResourceData(textureResource).bytes);
    // With revealRow at 319 the warp is due at 2, so the second frame is the first to draw it.
    warpFrameCounter = 1;
    CreateOffscreenSurface(&effectSurface, warpWindow.width, warpWindow.height);
    effectRect = RECT{0, 0, warpWindow.width, warpWindow.height};
    warpState = warpStartState;
    spriteRect = RECT{0, 0, spriteArea.width, spriteArea.height};
}

void MakePictures() {
    // The decoded picture is a temporary that lives until the whole condition has been evaluated,
    // so the pointer from get() is valid only during the call.
    if (!CreateImageSurface(&backgroundSurface, DecodeGifResource(backgroundResource).get(),
                            &backgroundRect))
        MessageBeep(simpleBeep);
    // Must follow the background, from which the overlay is cut.
    CreateOverlayFromBackground(&frameOverlaySurface, warpWindow.left, warpWindow.top,
                                warpWindow.width, warpWindow.height);
    if (CreateImageSurface(&spriteSurface, DecodeGifResource(spriteResource).get(), &spriteRect)) {
        SetSourceColourKey(spriteSurface, PackColor(spriteKeyTriple.red, spriteKeyTriple.green,
                                                    spriteKeyTriple.blue));
    } else {
        MessageBeep(MB_ICONEXCLAMATION);
    }
    // StartPages uses this value as the text surface's colour key, so it has to be set first.
    textKeyColour = PackColor(textKeyTriple.red, textKeyTriple.green, textKeyTriple.blue);
    spriteFrameCounter = 1;
    // The one full paint of the back buffer. RenderFrame repaints only the text area, the warp
    // window and the sprite, so everything else on screen comes from here.
    if (backgroundSurface != nullptr)
        backBuffer->BltFast(0, 0, backgroundSurface, &backgroundRect, DDBLTFAST_WAIT);
}

// The font's beeps: -1 when the resource is missing, the asterisk when it
// cannot be loaded or is too short to hold the glyph strip.
void LoadFontResource() {
    const ResourceData font = LoadResourceData(fontResource);
    if (font.status == ResourceStatus::notFound) {
        MessageBeep(simpleBeep);
    } else if (font.status == ResourceStatus::notLoaded || !LoadFont(font.bytes)) {
        MessageBeep(MB_ICONASTERISK);
    }
}

void StartPages() {
    CreateOffscreenSurface(&textSurface, textArea.width, textArea.height);
    LoadFontResource();
    RenderPage(currentPageText);
    if (textSurface != nullptr) SetSourceColourKey(textSurface, textKeyColour);
    // The reveal runs from row 319 down to row 0, one row a frame; -1 means the page is complete.
    revealRow = 319;
    textRect = RECT{0, 0, textArea.width, textArea.height};
}

// The loader gets the resource's own length (SizeofResource), so a song
// of any size plays; a resource too large for the loader's length is cut.
void StartMusic() {
    const std::span<const uint8_t> module = LoadResourceData(songResource).bytes;
    Sequencer& sequencer = Audio().sequencer;
    WaveOutDriver& waveOut = Audio().waveOut;
    sequencer.AttachWaveBank(nullptr);
    // The size is capped at the int32_t maximum before the cast, so it cannot turn negative. A
    // missing song arrives here with length 0.
    sequencer.LoadModule(module.data(), static_cast<int32_t>(std::min<size_t>(
                                            std::numeric_limits<int32_t>::max(), module.size())));
    sequencer.StartSong(0);
    waveOut.Open(44100, 16, 2, 16, 1.0f);
    waveOut.StartFeeder();
    // The driver gets the sequencer last, with the module loaded and the song already started.
    waveOut.PlayModule(&sequencer);
}

// Handles the page timer. SetTimer repeats until killed, so the timer is stopped here, and
// clearing pageTimerArmed lets UpdateText arm it again once the new page is fully revealed.
void ChangePage() {
    KillTimer(mainWindow, pageTimerId);
    pageTimerArmed = 0;
    pageIndex = pageIndex + 1;
    // The index is 1-based and wraps after the fourth page: 4 becomes 5, then 1, which selects
    // pageTexts[0].
    if (pageIndex == 5) pageIndex = 1;
    currentPageText = pageTexts[pageIndex - 1];
    RenderPage(currentPageText);
    revealRow = 319;
    // The counter may stand anywhere up to 6 by now. While text is revealed the warp is due only
    // at exactly 2, so a counter left at 4 would climb past the mark and the warp would freeze.
    warpFrameCounter = 1;
}

void EndIntro(HWND window) {
    // Rendering stops at once, while the close is only posted and is handled in a later pass of
    // the loop.
    appActive = 0;
    PostMessageA(window, WM_CLOSE, 0, 0);
}

}  // namespace

// The order matters: the display needs the window, the surfaces need the display, and StartPages
// needs the key colour MakePictures sets. The page state comes first because StartPages renders
// currentPageText.
int InitIntro(HINSTANCE instance, int showCommand) {
    pageTimerArmed = 0;
    pageIndex = 1;
    currentPageText = pageTexts[0];
    RegisterIntroClass(instance);
    mainWindow = CreateIntroWindow(instance);
    if (mainWindow == nullptr) return 0;
    ShowWindow(mainWindow, showCommand);
    UpdateWindow(mainWindow);
    const HRESULT display = StartDisplay(mainWindow, screenWidth, screenHeight);
    if (display != DD_OK) return FailStartUp(display);
    AnalysePixelFormat();
    StartWarp();
    MakePictures();
    StartPages();
    StartMusic();
    return 1;
}

LRESULT CALLBACK IntroWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        screenRect = RECT{0, 0, screenWidth, screenHeight};
        return 0;
    case WM_DESTROY:
        // Cleared before the release because WinMain still reaches its appActive test in this
        // pass, and RenderFrame needs live surfaces.
        appActive = 0;
        ReleaseAll();
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATEAPP:
        appActive = static_cast<int32_t>(wParam);
        return 0;
    case WM_SETCURSOR:
        SetCursor(nullptr);
        // A non-zero result ends the processing of the message, so the class's arrow cursor is not
        // put back.
        return 1;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) EndIntro(window);
        return 0;
    case WM_LBUTTONUP:
        EndIntro(window);
        return 0;
    case WM_TIMER:
        ChangePage();
        return 0;
    default:
        // The default handling of WM_CLOSE calls DestroyWindow, which completes what EndIntro
        // began.
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

namespace {

// The music stopped for good (the feeder ended on an error): say so and
// shut down the usual way.
void EndOnAudioFailure(const char* failure) {
    char text[256];
    wsprintfA(text, "Audio Feeder Failed (%s)\n", failure);
    MessageBoxA(mainWindow, text, "ERROR", MB_OK);
    DestroyWindow(mainWindow);
}

}  // namespace

void ReleaseAll() {
    // After a failed display start this is the first use of Audio(), so the objects are built here
    // and then stopped without having played.
    Audio().waveOut.Halt();
    Audio().waveOut.StopFeeder();
    ReleaseDisplay();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    if (!InitIntro(instance, showCommand)) return 0;
    MSG message;
    while (IsWindow(mainWindow)) {
        // Peeking first keeps GetMessageA from blocking, so frames go on being drawn while the
        // queue is empty.
        if (PeekMessageA(&message, mainWindow, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&message, mainWindow, 0, 0)) return static_cast<int>(message.wParam);
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (const char* failure = Audio().waveOut.FeederFailure()) {
            EndOnAudioFailure(failure);
            // The window is gone by now; going back to the loop condition ends the loop without
            // rendering.
            continue;
        }
        if (appActive) RenderFrame();
    }
    PostQuitMessage(0);
    return 0;
}
