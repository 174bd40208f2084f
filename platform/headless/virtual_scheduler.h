// Virtual time and the threads that sleep on it. Exactly one thread runs
// at a time: the main thread, or one thread it handed control to because
// that thread's wake-up time came. A thread gives control back when it
// sleeps again or ends, so every run takes the same steps in the same order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include <pthread.h>

namespace platform {

class VirtualScheduler {
  public:
    // Time is counted in ticks; the caller chooses their length.
    uint64_t Now();

    // Main thread: moves the clock to `target` (never backwards). Each
    // sleeper due on the way runs, earliest first (equal times: the one
    // started first), with the clock at its wake-up time; `reached` is called
    // with every time the clock stops at, before the sleeper runs.
    void AdvanceTo(uint64_t target, const std::function<void(uint64_t)>& reached);

    // Main thread: runs `body` on a new thread until it first sleeps or
    // ends, then returns. False when no thread could be made.
    bool Start(std::function<void()> body);

    // On a thread from Start: gives control back until the clock has moved
    // `ticks` on. Returns false on any other thread (the caller then
    // advances the clock itself).
    bool SleepStarted(uint64_t ticks);

    // Threads started here that are asleep now (they never wake again once
    // the run is over).
    size_t Sleeping();

  private:
    using Id = uint32_t;
    static constexpr Id mainThread = 0;

    struct Sleeper {
        std::optional<uint64_t> wakeAt;
        pthread_t handle{};
        int cpu = -1;  // the one CPU it may run on; -1: any
    };

    void HandOver(std::unique_lock<std::mutex>& lock, Id to);
    void GiveBack();
    // Main thread: moves `sleeper` to the CPU it runs on itself; false when
    // that cannot be done.
    bool FollowMain(Sleeper& sleeper);
    // Main thread, after handing over: true once it runs again within a
    // short wait (false: it is to block). `sameCpu`: the sleeper runs on
    // this CPU, so the wait yields to it.
    bool WaitForTurnEnd(bool sameCpu);
    void Untie(Id id);
    // A started thread: returns once `self` runs.
    void WaitToRun(Id self);

    std::mutex mutex_;  // guards threads_ and now_
    std::atomic<Id> running_ = mainThread;
    Id nextId_ = 1;
    std::map<Id, Sleeper> threads_;  // live threads started here
    uint64_t now_ = 0;
};

}  // namespace platform
