// CreateThread on the layer: the suite the thread sanitizer checks.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/api.h"

namespace {

std::atomic<int> ran{0};

DWORD WINAPI CountingRoutine(LPVOID parameter) {
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
    ran += *static_cast<int*>(parameter);
    return 0;
}

TEST(Threads, TheRoutineRunsWithItsArgumentAndTheHandleClosesOnce) {
    int step = 5;
    DWORD id = 0;
    // The routine reads step through a pointer to this local, so the test must not return before
    // the thread has used it; the wait below sees to that.
    HANDLE thread = CreateThread(nullptr, 0, CountingRoutine, &step, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    // Nothing joins the thread, so its effect is polled for, with a limit of 2000 short sleeps in
    // case it never runs.
    for (int i = 0; i < 2000 && ran.load() != 5; ++i) Sleep(1);
    EXPECT_EQ(ran.load(), 5);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_FALSE(CloseHandle(thread));
    EXPECT_EQ(CreateThread(nullptr, 1 << 20, CountingRoutine, &step, 0, nullptr), nullptr);
}

}  // namespace
