/*
 * Runs a small windowed program against whichever host is installed, with all its state in the
 * object that the global pointer names. TinyMain creates the window, takes the display steps,
 * starts the audio and then alternates between one message and one frame. The window procedure
 * switches drawing on and off and does the teardown when the window is destroyed. A feeder thread
 * refills finished wave buffers and shares the program's state with the main thread, so it has to
 * be stopped through a handshake before that state goes away.
 */
#include "tiny_program.h"

#include <algorithm>

#include "tests/support/wave_header.h"

HRESULT StartDisplay(HWND window, LPDIRECTDRAW* directDraw, LPDIRECTDRAWSURFACE* primary,
                     LPDIRECTDRAWSURFACE* back) {
    // Each step runs only if all before it succeeded, so the first failure is what the caller
    // gets. Objects made up to then stay in the out pointers, and the caller must release them.
    HRESULT result = DirectDrawCreate(nullptr, directDraw, nullptr);
    if (result == DD_OK)
        result = (*directDraw)->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    if (result == DD_OK) result = (*directDraw)->SetDisplayMode(640, 480, 16);
    if (result == DD_OK) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        result = (*directDraw)->CreateSurface(&desc, primary, nullptr);
    }
    if (result == DD_OK) {
        DDSCAPS caps{DDSCAPS_BACKBUFFER};
        result = (*primary)->GetAttachedSurface(&caps, back);
    }
    return result;
}

// Must point at a live object before TinyMain is called and until it returns.
TinyProgram* program = nullptr;

namespace {

void Queue(size_t i, size_t length) {
    // The header points straight into the samples, so that vector must not be resized while a
    // buffer is queued.
    WAVEHDR& header = program->headers[i];
    header.lpData = reinterpret_cast<LPSTR>(program->samples.data() + i * blockSamples);
    header.dwBufferLength = static_cast<DWORD>(length * sizeof(int16_t));
    // Clears WHDR_DONE from the last round before the buffer is handed over; otherwise it would
    // still look finished and be refilled while it plays.
    std::atomic_ref<DWORD>(header.dwFlags).store(0);
    waveOutPrepareHeader(program->device, &header, sizeof header);
    waveOutWrite(program->device, &header, sizeof header);
}

DWORD WINAPI Feeder(LPVOID) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    while (program->stopRequest.load() == 0) {
        for (size_t i = 0; i < bufferCount; ++i) {
            // StartAudio marks all headers done, so the first pass fills and queues every buffer;
            // later passes touch only those that have been played.
            if (!Done(program->headers[i])) continue;
            waveOutUnprepareHeader(program->device, &program->headers[i], sizeof(WAVEHDR));
            // Every sample of a block holds the block's running number, which lets a test tell
            // from the output which blocks were played and in what order.
            std::fill_n(program->samples.begin() + std::ptrdiff_t(i * blockSamples), blockSamples,
                        int16_t(program->nextBlock++));
            Queue(i, blockSamples);
        }
        // Four blocks of 441 samples at 44100 Hz hold 40 ms of sound, as long as this sleep.
        Sleep(40);
    }
    // Going back to 0 is the answer StopFeeder waits for. It must stay the thread's last use of
    // the program, which may be gone soon after.
    program->stopRequest.store(0);
    return 0;
}

void StopFeeder() {
    // Without a running feeder nobody would set the request back to 0, and the wait below would
    // never end.
    if (!program->feederRunning) return;
    program->stopRequest.store(1);
    while (program->stopRequest.load() == 1) Sleep(20);
    program->feederRunning = false;
}

// Releases the surfaces before the object that made them. Null pointers are skipped, so it also
// serves a start-up that failed half way, and clearing them makes a second call do nothing.
void ReleaseDisplay() {
    if (program->back != nullptr) program->back->Release();
    if (program->primary != nullptr) program->primary->Release();
    if (program->directDraw != nullptr) program->directDraw->Release();
    program->back = program->primary = nullptr;
    program->directDraw = nullptr;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATEAPP:
        program->active = wParam != 0;
        return 0;
    case WM_SETCURSOR:
        SetCursor(nullptr);
        return 1;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            // Stops drawing at once, while the posted WM_CLOSE still waits in the queue. Its
            // default handling destroys the window, which leads to WM_DESTROY below.
            program->active = false;
            PostMessageA(window, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_TIMER:
        // A window timer repeats until it is killed, so this makes it fire once.
        KillTimer(window, 1);
        program->timerAtFrame.push_back(program->presented);
        return 0;
    case WM_DESTROY:
        // Drawing has to be off before the surfaces are released, because the main loop checks
        // this flag right after dispatching the message.
        program->active = false;
        if (program->device != nullptr) waveOutReset(program->device);
        StopFeeder();
        ReleaseDisplay();
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void StartAudio() {
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    if (waveOutOpen(&program->device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) !=
        MMSYSERR_NOERROR) {
        // A null device marks the program as silent: it still runs and draws, and the teardown
        // skips the audio calls.
        program->device = nullptr;
        return;
    }
    if (program->longBufferSamples != 0) {
        program->samples.assign(program->longBufferSamples, 1);
        Queue(0, program->longBufferSamples);
        return;
    }
    program->samples.assign(blockSamples * bufferCount, 0);
    // Has to happen before the thread starts, since the feeder only fills buffers that are marked
    // done.
    for (WAVEHDR& header : program->headers) header.dwFlags = WHDR_DONE;
    if (CreateThread(nullptr, 0, Feeder, nullptr, 0, nullptr) != nullptr)
        program->feederRunning = true;
}

// The frame number in the first pixel, shown on the primary.
void RenderFrame() {
    ++program->presented;
    // Zero means not finished yet. The frame count was raised just above, so the first frame that
    // sees the buffer done is stored once and not overwritten.
    if (program->longBufferSamples != 0 && program->longBufferDoneAtFrame == 0 &&
        Done(program->headers[0]))
        program->longBufferDoneAtFrame = program->presented;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    program->back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    static_cast<uint16_t*>(desc.lpSurface)[0] = program->presented;
    program->back->Unlock(desc.lpSurface);
    RECT screen{0, 0, 640, 480};
    program->primary->BltFast(0, 0, program->back, &screen, DDBLTFAST_WAIT);
    if (program->presented == 10) SetTimer(program->window, 1, 100, nullptr);
    // Called last, so the callback sees a frame that is already on the primary and may push input
    // for the next pass.
    if (program->afterFrame) program->afterFrame(program->presented);
}

}  // namespace

int WINAPI TinyMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "tiny";
    RegisterClassA(&windowClass);
    program->window = CreateWindowExA(WS_EX_TOPMOST, "tiny", "Tiny", WS_POPUP, 0, 0,
                                      GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                      nullptr, nullptr, instance, nullptr);
    if (program->window == nullptr) return 0;
    ShowWindow(program->window, showCommand);
    if (const HRESULT result =
            StartDisplay(program->window, &program->directDraw, &program->primary, &program->back);
        result != DD_OK) {
        char text[256];
        wsprintfA(text, "Direct Draw Init Failed (%08lx)\n", result);
        MessageBoxA(program->window, text, "ERROR", MB_OK);
        // Destroying the window sends WM_DESTROY, which releases whatever display objects the
        // failed start-up had already made.
        DestroyWindow(program->window);
        return 0;
    }
    StartAudio();
    MSG message;
    while (IsWindow(program->window)) {
        if (PeekMessageA(&message, program->window, 0, 0, PM_NOREMOVE)) {
            // A message is known to be waiting, so this does not block; a result of 0 means
            // WM_QUIT.
            if (GetMessageA(&message, program->window, 0, 0) == 0)
                return static_cast<int>(message.wParam);
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // Checked after the dispatch, since the message just handled may have ended drawing and
        // released the surfaces.
        if (program->active) RenderFrame();
    }
    if (program->device != nullptr) waveOutClose(program->device);
    return 0;
}
