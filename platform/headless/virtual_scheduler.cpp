#include "platform/headless/virtual_scheduler.h"

#include <system_error>
#include <thread>

namespace platform {
namespace {

thread_local uint32_t currentThread = 0;  // 0: not a thread started here

}  // namespace

uint64_t VirtualScheduler::Now() {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualScheduler::HandOver(std::unique_lock<std::mutex>& lock, Id to) {
    running_ = to;
    changed_.notify_all();
    changed_.wait(lock, [&] { return running_ == mainThread; });
}

void VirtualScheduler::GiveBack(std::unique_lock<std::mutex>&) {
    running_ = mainThread;
    changed_.notify_all();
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
        std::thread([this, id, body = std::move(body)] {
            {
                std::unique_lock own(mutex_);
                changed_.wait(own, [&] { return running_ == id; });
            }
            currentThread = id;
            body();
            std::unique_lock own(mutex_);
            threads_.erase(id);
            GiveBack(own);
        }).detach();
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
    GiveBack(lock);
    changed_.wait(lock, [&] { return running_ == self; });
    return true;
}

size_t VirtualScheduler::Sleeping() {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

}  // namespace platform
