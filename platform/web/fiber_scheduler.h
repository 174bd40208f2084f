// The threads a program starts, run as fibers on the page's one thread.
// Exactly one of them runs at a time: the main program, or a fiber it handed
// control to because that fiber's wake-up time came. A fiber gives control
// back when it sleeps or ends, so nothing ever needs a lock or a second
// thread (and the page needs no shared memory).
#pragma once

#include <emscripten/fiber.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class FiberScheduler {
  public:
    FiberScheduler();
    ~FiberScheduler();

    // Main program: runs `body` on a new fiber until it first sleeps or
    // ends, then returns.
    void Start(std::function<void()> body);

    // On a fiber: gives control back until the clock reads `wakeAtMs`.
    // Returns false on the main program (which then waits itself).
    bool SleepStarted(double wakeAtMs);

    // Main program: runs every fiber whose wake-up time is at or before
    // `nowMs`, earliest first (equal times: the one started first).
    void RunDue(double nowMs);

    // The earliest wake-up time of a sleeping fiber.
    std::optional<double> NextWake() const;

  private:
    struct Fiber;

    void SwitchTo(Fiber& fiber);
    static void Enter(void* fiber);

    emscripten_fiber_t main_{};
    std::vector<char> mainUnwindStack_;
    std::vector<std::unique_ptr<Fiber>> fibers_;  // in start order
    Fiber* running_ = nullptr;
};

}  // namespace platform
