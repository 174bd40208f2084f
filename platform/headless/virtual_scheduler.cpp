#include "platform/headless/virtual_scheduler.h"

#include <sched.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "platform/polling.h"

namespace platform {
namespace {

thread_local uint32_t currentThread = 0;  // 0: not a thread started here

// A sleeper's turn (the feeder filling its buffers) is mostly shorter than
// this; the main thread waits that long before it blocks.
constexpr auto spinTime = std::chrono::microseconds(200);

// Polling only pays when the thread polled for can run meanwhile: with one
// CPU to run on, it would only delay it.
bool SpinningHelps() {
    static const bool helps = UsableCpus() > 1;
    return helps;
}

}  // namespace

uint64_t VirtualScheduler::Now() {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualScheduler::WaitToRun(Id self) {
    for (Id now = running_.load(); now != self; now = running_.load()) running_.wait(now);
}

// Only one thread runs at a time, so a sleeper loses nothing by running on
// the main thread's CPU, and a hand-over there is a switch on one CPU
// instead of the wake-up of an idle one.
bool VirtualScheduler::FollowMain(Sleeper& sleeper) {
    const int cpu = sched_getcpu();
    if (cpu < 0) return false;
    if (cpu == sleeper.cpu) return true;
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(cpu, &only);
    if (pthread_setaffinity_np(sleeper.handle, sizeof only, &only) != 0) return false;
    sleeper.cpu = cpu;
    return true;
}

// A thread tied to one CPU runs only there. Should another process hold
// the main thread's CPU (or the main thread be moved off it), the sleeper
// tied to it would wait for that CPU while the others stand idle and the
// main thread sleeps: at every turn, so that a run took many times its CPU
// time in wall time (a capture of 10 s of virtual time, 20 s with 0.02 s of
// CPU). A turn that has not ended after the yielding lets the sleeper go
// to any CPU before the main thread blocks.
bool VirtualScheduler::WaitForTurnEnd(bool sameCpu) {
    const auto ended = [&] { return running_.load() == mainThread; };
    if (sameCpu) {
        const auto until = std::chrono::steady_clock::now() + spinTime;
        // Yielding runs the sleeper here at once, and this thread is back as
        // soon as it sleeps: no thread is put to sleep and woken for the turn.
        while (!ended() && std::chrono::steady_clock::now() < until) sched_yield();
        return ended();
    }
    return SpinningHelps() && PollFor(spinTime, ended);
}

// Main thread, under the lock: `id`, if it has not ended, may run on any of
// the process's CPUs again.
void VirtualScheduler::Untie(Id id) {
    const auto it = threads_.find(id);
    if (it == threads_.end() || it->second.cpu < 0) return;
    cpu_set_t all;
    if (sched_getaffinity(0, sizeof all, &all) == 0 &&
        pthread_setaffinity_np(it->second.handle, sizeof all, &all) == 0)
        it->second.cpu = -1;
}

// The lock is let go first: the thread woken takes it at once. The thread
// cannot end while the lock is held here (it takes the lock to leave), so
// its handle is good for Untie.
void VirtualScheduler::HandOver(std::unique_lock<std::mutex>& lock, Id to) {
    const bool sameCpu = FollowMain(threads_[to]);
    lock.unlock();
    running_ = to;
    running_.notify_all();
    if (!WaitForTurnEnd(sameCpu)) {
        if (sameCpu) {
            lock.lock();
            Untie(to);
            lock.unlock();
        }
        WaitToRun(mainThread);
    }
    lock.lock();
}

void VirtualScheduler::GiveBack() {
    running_ = mainThread;
    running_.notify_all();
}

void VirtualScheduler::AdvanceTo(uint64_t target, const std::function<void(uint64_t)>& reached) {
    std::unique_lock lock(mutex_);
    for (;;) {
        auto due = threads_.end();
        for (auto it = threads_.begin(); it != threads_.end(); ++it) {
            if (it->second.wakeAt && *it->second.wakeAt <= target &&
                (due == threads_.end() || *it->second.wakeAt < *due->second.wakeAt))
                due = it;
        }
        if (due == threads_.end()) break;
        now_ = std::max(now_, *due->second.wakeAt);
        due->second.wakeAt.reset();
        const Id id = due->first;
        lock.unlock();
        reached(now_);
        lock.lock();
        HandOver(lock, id);
    }
    now_ = std::max(now_, target);
    const uint64_t at = now_;
    lock.unlock();
    reached(at);
}

bool VirtualScheduler::Start(std::function<void()> body) {
    std::unique_lock lock(mutex_);
    const Id id = nextId_++;
    threads_[id] = Sleeper{};
    try {
        std::thread thread([this, id, body = std::move(body)] {
            WaitToRun(id);
            currentThread = id;
            body();
            // Given back under the lock: once the main thread has it again,
            // this thread no longer touches the scheduler, which may go.
            std::unique_lock own(mutex_);
            threads_.erase(id);
            GiveBack();
        });
        threads_[id].handle = thread.native_handle();
        thread.detach();
    } catch (const std::system_error&) {
        threads_.erase(id);
        return false;
    }
    HandOver(lock, id);
    return true;
}

bool VirtualScheduler::SleepStarted(uint64_t ticks) {
    const Id self = currentThread;
    if (self == mainThread) return false;
    std::unique_lock lock(mutex_);
    threads_[self].wakeAt = now_ + ticks;
    lock.unlock();
    GiveBack();
    WaitToRun(self);
    return true;
}

size_t VirtualScheduler::Sleeping() {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

}  // namespace platform
