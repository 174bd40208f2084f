// Waiting for a condition that other threads make true, polling first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/polling.h"

// Threads wait on one Signal for conditions over atomics that others change,
// and call Notify() after each change. A waiting thread polls for a while:
// while every thread is busy on a CPU of its own the change comes soon, and
// waking a blocked thread costs about a tenth of a millisecond. After that
// it blocks, so that a stalled writer or fewer CPUs than threads do not
// burn the machine.
class Signal {
  public:
    template <class Condition>
    void Wait(Condition condition);
    void Notify();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

template <class Condition>
void Signal::Wait(Condition condition) {
    if (platform::PollFor(std::chrono::microseconds(500), condition)) return;
    // Notify takes the mutex after the change: either the condition, read
    // under it, sees the change, or this thread already waits to be woken.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, condition);
}
