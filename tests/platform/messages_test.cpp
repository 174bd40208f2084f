/*
 * Checks the Win32 message calls: the order of sent and posted messages, quitting, timers,
 * activation, the cursor, message boxes and wsprintfA formatting. The fixture creates a window
 * whose procedure appends each message it receives to a shared list, and tests clear that list
 * between steps to look at one step alone. Sent messages show up only in the list, while posted
 * ones are also returned by PeekMessageA or GetMessageA. Timer tests set the host's clock by hand,
 * so nothing depends on real time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/win32/window.h"
#include "tests/support/test_host.h"

namespace {

struct Seen {
    UINT message;
    WPARAM wParam;
};
// Global because the window procedure is a plain function with no way to carry a fixture pointer.
std::vector<Seen> seen;

// Records before acting, so the list keeps the order of arrival even when handling one message
// sends another, as WM_CLOSE leads to WM_DESTROY. The exit code 7 is what the lifetime test later
// finds in the quit message.
LRESULT CALLBACK Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back({message, wParam});
    if (message == WM_DESTROY) PostQuitMessage(7);
    return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<UINT> SeenMessages() {
    std::vector<UINT> messages;
    for (const Seen& s : seen) messages.push_back(s.message);
    return messages;
}

struct Messages : testing::Test {
    TestHost host;
    HWND window = nullptr;

    void SetUp() override {
        // Cleared before the window is made, so that the WM_CREATE sent during creation stays in
        // the list for the test.
        seen.clear();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = Recording;
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.lpszClassName = "Message Test";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        // The class was registered as "Message Test"; window class names match without regard to
        // case.
        window = CreateWindowExA(WS_EX_TOPMOST, "message test", "title", WS_POPUP, 0, 0, 640, 480,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }

    // One pass of a main loop that handles at most one message.
    bool Pump() {
        // Returns false only for the quit message. Peeking first keeps GetMessageA from waiting
        // when nothing is there, in which case the pass counts as a success.
        MSG message;
        if (!PeekMessageA(&message, window, 0, 0, PM_NOREMOVE)) return true;
        if (GetMessageA(&message, window, 0, 0) == 0) return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
        return true;
    }
};

TEST_F(Messages, ALifetimeSendsAndPostsInWin32Order) {
    EXPECT_EQ(SeenMessages(), std::vector<UINT>{WM_CREATE});  // sent inside CreateWindowExA
    seen.clear();
    ShowWindow(window, SW_SHOWDEFAULT);
    EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_ACTIVATEAPP, WM_SETCURSOR}));
    EXPECT_EQ(seen[0].wParam, WPARAM{TRUE});
    seen.clear();

    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(window, WM_CLOSE, 0, 0);
    MSG message;
    EXPECT_TRUE(PeekMessageA(&message, window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, UINT{WM_KEYDOWN});
    EXPECT_TRUE(PeekMessageA(&message, window, 0, 0, PM_NOREMOVE));  // still there
    EXPECT_EQ(message.message, UINT{WM_KEYDOWN});

    // The first pass handles the key, and TranslateMessage posts its WM_CHAR. The second handles
    // WM_CLOSE, which DefWindowProcA turns into destruction, so IsWindow ends the loop before the
    // quit message is taken.
    while (Pump() && IsWindow(window)) {}
    // Escape's WM_CHAR was posted behind the WM_CLOSE already queued; the
    // window went with its queue, so it never arrives.
    EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_KEYDOWN, WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(
        PeekMessageA(&message, window, 0, 0, PM_NOREMOVE));  // a dead window filters nothing
    // The quit message belongs to the thread and not to the window, so it outlives the window and
    // is found without a filter.
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);  // the quit message
    EXPECT_EQ(message.wParam, WPARAM{7});
}

// The quit request is made before TranslateMessage posts the WM_CHAR, yet it still comes last: it
// is held back until no posted message is left. The character is a small 'a' because Shift is not
// down.
TEST_F(Messages, QuitPassesAWindowFilterAndComesAfterPostedMessages) {
    PostMessageA(window, WM_KEYDOWN, 'A', 1);
    PostQuitMessage(3);
    MSG message;
    ASSERT_EQ(GetMessageA(&message, window, 0, 0), TRUE);
    EXPECT_EQ(message.message, UINT{WM_KEYDOWN});
    TranslateMessage(&message);
    ASSERT_EQ(GetMessageA(&message, window, 0, 0), TRUE);
    EXPECT_EQ(message.message, UINT{WM_CHAR});
    EXPECT_EQ(message.wParam, WPARAM{'a'});
    EXPECT_EQ(GetMessageA(&message, window, 0, 0), FALSE);
    EXPECT_EQ(message.wParam, WPARAM{3});
}

TEST_F(Messages, TimersFireByTheHostClockAndOnlyWhileSet) {
    ShowWindow(window, SW_SHOW);
    host.now = 500;
    // Set at 500 with an interval of 3000, the timer is due at 3500; one millisecond earlier there
    // must be nothing.
    ASSERT_EQ(SetTimer(window, 1999, 3000, nullptr), UINT_PTR{1999});
    MSG message;
    host.now = 3499;
    EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    host.now = 3500;
    PostMessageA(window, WM_LBUTTONUP, 0, 0);  // posted messages come first
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT{WM_LBUTTONUP});
    // Peeking without removal must leave the timer due, or the removing call below would find
    // nothing.
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, UINT{WM_TIMER});
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, UINT_PTR{1999});
    EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));  // re-armed for 6500

    // GetMessage waits for the timer when nothing else is there.
    ASSERT_EQ(GetMessageA(&message, window, 0, 0), TRUE);
    EXPECT_EQ(message.message, UINT{WM_TIMER});
    // The wait itself moved the clock from 3500 to the next due time.
    EXPECT_EQ(host.now, 6500u);

    EXPECT_TRUE(KillTimer(window, 1999));
    EXPECT_FALSE(KillTimer(window, 1999));
    // Far past 9500, when the timer would have been due again had it not been killed.
    host.now = 100000;
    EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
}

TEST_F(Messages, HostActivationIsSentDuringAMessageCheckAndRepeatsAreDropped) {
    ShowWindow(window, SW_SHOW);
    seen.clear();
    platform::SendActivation(true);  // already active
    platform::SendActivation(false);
    platform::SendActivation(false);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_NOREMOVE));  // handled, not returned
    // Three requests leave one message: the first repeats the state set by ShowWindow, the third
    // repeats the second.
    ASSERT_EQ(SeenMessages(), std::vector<UINT>{WM_ACTIVATEAPP});
    EXPECT_EQ(seen[0].wParam, WPARAM{FALSE});
}

TEST_F(Messages, CursorFollowsSetCursorAndTheClassCursor) {
    ShowWindow(window, SW_SHOW);  // the class cursor, through DefWindowProc
    SetCursor(nullptr);
    // Showing the window makes the class cursor visible, and the null cursor then hides it.
    EXPECT_EQ(host.cursorShown, (std::vector<bool>{true, false}));
}

TEST_F(Messages, MessageBoxGoesToTheHostOrElseToStderr) {
    EXPECT_EQ(MessageBoxA(window, "Direct Draw Init Failed (887601b4)\n", "ERROR", MB_OK), IDOK);
    // The test host joins caption and text with a bar; the text's own line break is kept.
    EXPECT_EQ(host.boxes, std::vector<std::string>{"ERROR|Direct Draw Init Failed (887601b4)\n"});

    platform::InstallHost(nullptr);  // the basic host cannot show one
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "no display", "ERROR", MB_OK), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: no display\n");
    // Puts the fixture's host back, since the test replaced it only for the stderr case.
    platform::InstallHost(&host);
}

TEST(Format, WsprintfFollowsTheSdk) {
    struct Case {
        std::string expected;
        std::string got;
    };
    char buffer[1024];
    // Returns a copy, because all cases write to the same buffer.
    auto format = [&](auto... args) {
        wsprintfA(buffer, args...);
        return std::string(buffer);
    };
    // Negative as a signed HRESULT, it must still print as eight hex digits, without the leading f
    // digits of a sign extension.
    const HRESULT failure = static_cast<HRESULT>(0x887601B4u);
    const Case cases[] = {
        {"Direct Draw Init Failed (887601b4)\n",
         format("Direct Draw Init Failed (%08lx)\n", failure)},
        {"(0000002a)", format("(%08lx)", HRESULT{42})},
        {"-5|17|ff|FF|x", format("%d|%u|%x|%X|%s", -5, 17u, 255u, 255u, "x")},
        {"[  ab][ab  ][c]", format("[%4s][%-4s][%c]", "ab", "ab", 'c')},
        {"100%", format("100%%")},
        {"(null)", format("%s", static_cast<const char*>(nullptr))},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);

    std::string longText(2000, 'z');
    // Output stops at 1024 characters including the terminating null, so 2000 letters are cut to
    // 1023, which is also the returned length.
    EXPECT_EQ(wsprintfA(buffer, "%s", longText.c_str()), 1023);
    EXPECT_EQ(std::string(buffer), std::string(1023, 'z'));
}

}  // namespace
