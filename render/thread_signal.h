// Waiting for a condition that other threads make true.
#pragma once

#include <condition_variable>
#include <mutex>


// Threads wait on one Signal for conditions over atomics that others change,
// and call Notify() after each change that a waiter may need. A waiting
// thread blocks: it takes no CPU from the threads it waits for, however few
// CPUs they have and whatever else runs on them.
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
    // Notify takes the mutex after the change: either the condition, read
    // under it, sees the change, or this thread already waits to be woken.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, condition);
}
