// Waiting for a condition that other threads make true, polling first.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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
    static void Pause();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<int32_t> sleepers_{0};
};

template <class Condition>
void Signal::Wait(Condition condition) {
    using Clock = std::chrono::steady_clock;
    constexpr auto pollFor = std::chrono::microseconds(500);
    if (condition()) return;
    const auto until = Clock::now() + pollFor;
    for (int32_t polls = 1; polls % 64 != 0 || Clock::now() < until; ++polls) {
        Pause();
        if (condition()) return;
    }
    std::unique_lock lock(mutex_);
    sleepers_.fetch_add(1, std::memory_order_relaxed);
    // Either this thread sees the change, or the one that made it sees the
    // sleeper and notifies once the mutex is free, that is, once it waits.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    changed_.wait(lock, condition);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
}
