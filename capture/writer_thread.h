// A writer's calls made on a thread of its own, one at a time and in the
// order they were posted, so that the caller goes on with the next frame
// while the encoder takes this one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "capture/frame_writers.h"

class WriterThread {
  public:
    using Call = std::function<void(CaptureWriter&)>;

    explicit WriterThread(CaptureWriter& writer);
    // Calls not yet made are dropped.
    ~WriterThread();
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

    // The call's number, for Await. Rethrows the failure of an earlier call;
    // after a failure no more calls are made.
    uint64_t Post(Call call);
    // Waits until call `number` and those before it were made; rethrows a
    // failure.
    void Await(uint64_t number);
    // Waits for every call posted.
    void Drain();

  private:
    void Run(CaptureWriter& writer);
    void RethrowFailure();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Call> calls_;
    uint64_t posted_ = 0, made_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};
