// Waiting for a condition that other threads make true, polling first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/polling.h"

// Threads wait on one Signal for conditions over atomics that others change,
// and call Notify() after each change. Given that every thread has a CPU of
// its own, a waiting thread polls for a while: the change comes soon, and
// waking a blocked thread costs about a tenth of a millisecond. After that,
// or at once without CPUs to spare, it blocks, so that a stalled writer does
// not burn the machine and a poller takes no CPU from the threads it waits
// for.
class Signal {
  public:
    explicit Signal(bool polls) : polls_(polls) {}
    bool Polls() const { return polls_; }
    template <class Condition>
    void Wait(Condition condition);
    void Notify();

  private:
    const bool polls_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

template <class Condition>
void Signal::Wait(Condition condition) {
    if (polls_ && platform::PollFor(std::chrono::microseconds(500), condition)) return;
    // Notify takes the mutex after the change: either the condition, read
    // under it, sees the change, or this thread already waits to be woken.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, condition);
}
