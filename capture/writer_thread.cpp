/*
 * Runs posted calls on one thread, passing them through a queue guarded by mutex_. Calls are
 * numbered from 1, and Await compares its number with the count already made. The first failure is
 * kept and rethrown to the caller by Post, Await and Drain.
 */
#include "capture/writer_thread.h"

#include <utility>

WriterThread::WriterThread(CaptureWriter& writer) : thread_([this, &writer] { Run(writer); }) {}

WriterThread::~WriterThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        calls_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

uint64_t WriterThread::Post(Call call) {
    std::unique_lock lock(mutex_);
    RethrowFailure();
    calls_.push_back(std::move(call));
    const uint64_t number = ++posted_;
    lock.unlock();
    changed_.notify_all();
    return number;
}

void WriterThread::Await(uint64_t number) {
    std::unique_lock lock(mutex_);
    // After a failure the dropped calls are never counted, so failure_ must end the wait too.
    changed_.wait(lock, [&] { return made_ >= number || failure_; });
    RethrowFailure();
}

void WriterThread::Drain() {
    uint64_t last = 0;
    {
        const std::lock_guard lock(mutex_);
        last = posted_;
    }
    Await(last);
}

void WriterThread::RethrowFailure() {
    if (failure_) std::rethrow_exception(failure_);
}

void WriterThread::Run(CaptureWriter& writer) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
        if (stopping_) return;
        const Call call = std::move(calls_.front());
        calls_.pop_front();
        // The call runs unlocked, so Post can queue more meanwhile.
        lock.unlock();
        std::exception_ptr failure;
        try {
            call(writer);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        ++made_;
        if (failure) {
            failure_ = failure;
            calls_.clear();
        }
        changed_.notify_all();
    }
}
