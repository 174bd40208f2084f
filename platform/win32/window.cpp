// Window classes, windows, the message queue and timers.
#include "platform/win32/window.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/host.h"
#include "platform/win32/internal.h"
#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"
#include "platform/win32/user.h"

namespace platform {
namespace {

constexpr LRESULT setCursorHitClient = 1;  // HTCLIENT
// SetTimer raises shorter intervals to this, so a re-armed timer is due later than now and cannot
// fire endlessly within one moment.
constexpr UINT minimumTimerMs = 10;

// `name` is a copy of its own; the record's lpszClassName still points at the caller's string, so
// lookups go by `name`.
struct WindowClass {
    std::string name;
    WNDCLASSA record;
};

// `destroying` is set while WM_DESTROY is being handled and stops a nested DestroyWindow.
struct Window {
    WNDPROC procedure;
    HCURSOR classCursor;
    bool visible = false;
    bool destroying = false;
};

// Window and id together identify a timer. `dueMs` is a time on the host's clock, not a remaining
// delay.
struct Timer {
    HWND window;
    UINT_PTR id;
    UINT intervalMs;
    uint64_t dueMs;
    TIMERPROC procedure;
};

// Holds no window: it goes to whichever window is active when it is delivered.
struct HostMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Quit is a flag beside the queue rather than an entry in it, which lets posted messages go first
// and merges repeated quit requests into one.
struct WindowManager {
    std::vector<WindowClass> classes;
    std::map<uintptr_t, Window> windows;  // by handle value
    HWND activeWindow = nullptr;
    std::deque<MSG> posted;
    std::deque<HostMessage> sent;  // from the host, delivered at the next check
    std::vector<Timer> timers;
    bool quitPosted = false;
    int quitCode = 0;
    bool appActive = false;
    HCURSOR cursor = nullptr;
};

// Never destroyed: static destructors of the program may still post.
WindowManager& manager() {
    static WindowManager* state = new WindowManager;
    return *state;
}

// Handles are never reused, not even by a later run: a handle kept from
// an earlier window stays invalid.
uintptr_t nextWindowHandle = 0x10;

// A stand-in for the system's arrow cursor.
HCURSOR ArrowCursor() {
    static char arrow;
    return reinterpret_cast<HCURSOR>(&arrow);
}

// The pointer holds until that window is erased; adding or removing other windows does not move
// it. Code that calls a window procedure must look the window up again afterwards, as the
// procedure may destroy it.
Window* Find(HWND window) {
    auto& windows = manager().windows;
    auto found = windows.find(reinterpret_cast<uintptr_t>(window));
    return found == windows.end() ? nullptr : &found->second;
}

// A window that no longer exists gives 0. The record is not touched after the procedure returns.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* record = Find(window);
    return record != nullptr ? record->procedure(window, message, wParam, lParam) : 0;
}

// The time is the low 32 bits of the host's milliseconds, so it wraps after about 49.7 days.
MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{window,     message, wParam, lParam, static_cast<DWORD>(CurrentHost().NowMs()),
               POINT{0, 0}};
}

// Both limits 0 means no filter; otherwise both ends are included.
bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// Messages the host sent (activation, cursor) go straight to the window
// procedure, as sent messages do in a message check.
// Returns whether there were any.
bool DeliverSent() {
    WindowManager& state = manager();
    const bool any = !state.sent.empty();
    while (!state.sent.empty()) {
        // Copied and removed before the call, since the procedure may run its own message check or
        // destroy the window, which clears this queue.
        const HostMessage message = state.sent.front();
        state.sent.pop_front();
        // Without an active window the message is dropped, yet it still counts as handled in the
        // result.
        Send(state.activeWindow, message.message, message.wParam, message.lParam);
    }
    return any;
}

// Gives the first due timer in list order, which need not be the one due longest. Without `remove`
// it stays due and is found again.
bool TakeTimer(MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
    if (!InRange(WM_TIMER, filterMin, filterMax)) return false;
    const uint64_t now = CurrentHost().NowMs();
    for (Timer& timer : manager().timers) {
        if ((filter != nullptr && timer.window != filter) || now < timer.dueMs) continue;
        *out = MakeMessage(timer.window, WM_TIMER, timer.id,
                           reinterpret_cast<LPARAM>(timer.procedure));
        // Counts from now, not from the old due time, so missed ticks merge: a 100 ms timer due at
        // 1000 but taken at 1350 fires once and is next due at 1450.
        if (remove) timer.dueMs = now + timer.intervalMs;
        return true;
    }
    return false;
}

// `handledSent`: sent messages were handed to a window procedure.
bool TakeMessage(MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove,
                 bool& handledSent) {
    // Pumped first, so that whatever the host queues here is seen by this same check.
    CurrentHost().PumpEvents();
    handledSent = DeliverSent();
    WindowManager& state = manager();
    for (auto it = state.posted.begin(); it != state.posted.end(); ++it) {
        if ((filter != nullptr && it->hwnd != filter) ||
            !InRange(it->message, filterMin, filterMax))
            continue;
        *out = *it;
        // Erasing invalidates the iterator, so the loop must end here.
        if (remove) state.posted.erase(it);
        return true;
    }
    // Reached when no posted message matches, so quit waits for matching messages but not for
    // those the filter leaves out.
    if (state.quitPosted) {
        *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(state.quitCode), 0);
        if (remove) state.quitPosted = false;
        return true;
    }
    return TakeTimer(out, filter, filterMin, filterMax, remove);
}

// The character a key gives, for the keys that have one regardless of
// shift state; 0 for the rest.
WPARAM KeyCharacter(WPARAM key) {
    switch (key) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
        return key;
    default:
        if (key >= '0' && key <= '9') return key;
        // Key codes of letters are the upper-case ones: 'A' (65) gives 'a' (97), whatever the
        // shift state.
        if (key >= 'A' && key <= 'Z') return key - 'A' + 'a';
        return 0;
    }
}

}  // namespace

// Starts with fresh state: classes, windows, messages and timers of an earlier run are dropped
// without WM_DESTROY. The handle counter lies outside this state and runs on.
void InstallHost(Host* host) {
    SetCurrentHost(host);
    manager() = WindowManager{};
}

void PostInput(UINT message, WPARAM wParam, LPARAM lParam) {
    WindowManager& state = manager();
    // Input without an active window is dropped, not kept for a later one.
    if (state.activeWindow != nullptr)
        state.posted.push_back(MakeMessage(state.activeWindow, message, wParam, lParam));
}

void SendActivation(bool active) {
    WindowManager& state = manager();
    // Only changes are sent. ShowWindow sets appActive itself, so a host that then reports the
    // program active causes no second WM_ACTIVATEAPP.
    if (state.appActive == active) return;
    state.appActive = active;
    state.sent.push_back(HostMessage{WM_ACTIVATEAPP, active ? WPARAM{TRUE} : WPARAM{FALSE}, 0});
}

void SendSetCursor() {
    WindowManager& state = manager();
    // wParam keeps the window active now, while delivery goes to the one active at the next check.
    const auto window = reinterpret_cast<WPARAM>(state.activeWindow);
    state.sent.push_back(
        HostMessage{WM_SETCURSOR, window, MAKELPARAM(setCursorHitClient, WM_MOUSEMOVE)});
}

// A time on the host's clock, possibly already past; empty without timers, so GetMessageA then
// waits with no due time.
std::optional<uint64_t> NextTimerDue() {
    std::optional<uint64_t> due;
    for (const Timer& timer : manager().timers)
        due = std::min(due.value_or(timer.dueMs), timer.dueMs);
    return due;
}

}  // namespace platform

using namespace platform;

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& classes = manager().classes;
    for (const WindowClass& existing : classes) {
        // Class names differ only if they differ beyond case, here and in CreateWindowExA.
        if (EqualNoCase(existing.name, windowClass->lpszClassName)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    classes.push_back(WindowClass{windowClass->lpszClassName, *windowClass});
    // The size is taken after the insertion, so the first class gets 0xC001.
    return static_cast<ATOM>(0xC000 + classes.size());
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD, int, int, int, int,
                            HWND, HMENU, HINSTANCE, LPVOID) {
    WindowManager& state = manager();
    auto found =
        std::find_if(state.classes.begin(), state.classes.end(), [&](const WindowClass& c) {
            return className != nullptr && EqualNoCase(c.name, className);
        });
    if (found == state.classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const uintptr_t handle = nextWindowHandle++;
    // Stored before WM_CREATE is sent, because Send finds the procedure through this map and the
    // procedure may already use the handle.
    state.windows[handle] = Window{found->record.lpfnWndProc, found->record.hCursor};
    HWND window = reinterpret_cast<HWND>(handle);
    CurrentHost().WindowCreated(window, windowName != nullptr ? windowName : "",
                                ResourceBytes(found->record.hIcon));
    if (Send(window, WM_CREATE, 0, 0) == -1) {
        // A refused window goes the normal way out, so its procedure still gets WM_DESTROY and the
        // host is told.
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    Window* record = Find(window);
    if (record == nullptr) return FALSE;
    // Kept aside because the procedure called below may destroy the window and its record with it.
    const bool wasVisible = record->visible;
    record->visible = showCommand != SW_HIDE;
    // Only the change from hidden to visible activates the window. Hiding just clears the flag,
    // and the window stays the active one.
    if (record->visible && !wasVisible) {
        WindowManager& state = manager();
        state.activeWindow = window;
        state.appActive = true;
        CurrentHost().WindowShown(window);
        Send(window, WM_ACTIVATEAPP, TRUE, 0);
        Send(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
             MAKELPARAM(setCursorHitClient, WM_MOUSEMOVE));
    }
    return wasVisible ? TRUE : FALSE;
}

// Nothing is painted here; the result only tells whether the window exists.
BOOL WINAPI UpdateWindow(HWND window) { return Find(window) != nullptr ? TRUE : FALSE; }

BOOL WINAPI DestroyWindow(HWND window) {
    Window* record = Find(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A call from within the WM_DESTROY handler ends here instead of sending the message again.
    if (record->destroying) return TRUE;
    record->destroying = true;
    // Sent while the window still exists, so the handler can use its handle. The cleanup follows,
    // and so also removes timers and messages the handler adds for this window.
    Send(window, WM_DESTROY, 0, 0);
    WindowManager& state = manager();
    std::erase_if(state.timers, [&](const Timer& t) { return t.window == window; });
    // Messages posted to no window stay, and so does a quit requested in the WM_DESTROY handler,
    // as it is not in this queue.
    std::erase_if(state.posted, [&](const MSG& m) { return m.hwnd == window; });
    if (state.activeWindow == window) {
        state.activeWindow = nullptr;
        // Waiting host messages were meant for this window; left here they would reach the next
        // active one.
        state.sent.clear();
    }
    state.windows.erase(reinterpret_cast<uintptr_t>(window));
    CurrentHost().WindowDestroyed(window);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) { return Find(window) != nullptr ? TRUE : FALSE; }

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETCURSOR: {
        Window* record = Find(window);
        if (record == nullptr) return FALSE;
        // A class registered with a null cursor hides it over its window.
        SetCursor(record->classCursor);
        return TRUE;
    }
    default:
        return 0;
    }
}

BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeFlags) {
    // An invalid window ends the check before the host is pumped.
    if (message == nullptr || (window != nullptr && Find(window) == nullptr)) return FALSE;
    bool handledSent = false;
    if (TakeMessage(message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0,
                    handledSent))
        return TRUE;
    // If a sent message was handled, the call did some work, so the host is not told of an empty
    // poll.
    if (!handledSent) CurrentHost().EmptyPoll();
    return FALSE;
}

BOOL WINAPI GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    for (;;) {
        // Tested again each round: a message handled inside TakeMessage may have destroyed the
        // window, and waiting on it might not end.
        if (message == nullptr || (window != nullptr && Find(window) == nullptr)) return -1;
        bool handledSent = false;
        if (TakeMessage(message, window, filterMin, filterMax, true, handledSent))
            return message->message == WM_QUIT ? FALSE : TRUE;
        // After sent messages the loop checks again without waiting, since their handler may have
        // posted a message, set a timer or asked to quit.
        if (!handledSent) CurrentHost().WaitForEvents(NextTimerDue());
    }
}

BOOL WINAPI TranslateMessage(const MSG* message) {
    if (message == nullptr || message->message != WM_KEYDOWN) return FALSE;
    // Key 'Q' (81) posts WM_CHAR with 'q' (113), placed behind everything already posted.
    const WPARAM character = KeyCharacter(message->wParam);
    return character != 0 ? PostMessageA(message->hwnd, WM_CHAR, character, message->lParam)
                          : FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* message) {
    if (message == nullptr) return 0;
    // TakeTimer put the timer's procedure in lParam. If there is one, it is called in place of the
    // window procedure.
    if (message->message == WM_TIMER && message->lParam != 0) {
        reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam,
                                                     message->time);
        return 0;
    }
    return Send(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is allowed: such a message is found only by checks without a window filter,
    // and DispatchMessageA gives 0 for it.
    if (window != nullptr && Find(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    manager().posted.push_back(MakeMessage(window, message, wParam, lParam));
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
    WindowManager& state = manager();
    state.quitPosted = true;
    // A second call before the quit is taken replaces the exit code.
    state.quitCode = exitCode;
}

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC timerProc) {
    if (Find(window) == nullptr || id == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Setting an existing timer again replaces it and restarts its interval; without this the pair
    // would fire twice.
    KillTimer(window, id);
    // A request for 1 ms becomes 10 ms.
    const UINT interval = std::max(elapseMs, minimumTimerMs);
    manager().timers.push_back(
        Timer{window, id, interval, CurrentHost().NowMs() + interval, timerProc});
    return id;
}

// A timer's WM_TIMER is made only when it is taken, so a killed timer leaves none waiting in the
// queue.
BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
    return std::erase_if(manager().timers,
                         [&](const Timer& t) { return t.window == window && t.id == id; }) != 0
               ? TRUE
               : FALSE;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // Only the system arrow, asked for with a null instance, is known; other cursors give null,
    // which SetCursor treats as hidden.
    return instance == nullptr && SameResourceName(name, IDC_ARROW) ? ArrowCursor() : nullptr;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    WindowManager& state = manager();
    const HCURSOR previous = state.cursor;
    state.cursor = cursor;
    // The host learns only whether a cursor shows, not which one.
    CurrentHost().ShowCursor(cursor != nullptr);
    return previous;
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    if (text == nullptr) text = "";
    if (caption == nullptr) caption = "Error";
    if (!CurrentHost().ShowMessageBox(text, caption)) {
        const std::string_view body(text);
        // The line break is added only if the text does not end with one.
        std::fprintf(stderr, "%s: %s%s", caption, text, body.ends_with('\n') ? "" : "\n");
    }
    return IDOK;
}

BOOL WINAPI MessageBeep(UINT type) {
    CurrentHost().Beep(type);
    return TRUE;
}

int WINAPI GetSystemMetrics(int index) {
    int width = 0, height = 0;
    CurrentHost().ScreenSize(width, height);
    switch (index) {
    case SM_CXSCREEN:
        return width;
    case SM_CYSCREEN:
        return height;
    default:
        return 0;
    }
}
