// Short waits by polling, for threads that hand work to each other while
// each has a CPU of its own: waking a blocked thread costs about a tenth of
// a millisecond in a virtual machine, a poll that sees the change far less.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// CPUs this process may run on; 1 when that cannot be told.
int32_t UsableCpus();

// Tells the CPU that this thread is polling.
void PausePolling();

// Polls `done` for up to `limit`: true as soon as it holds, false when the
// time is up. The clock is read every 64 polls.
template <class Done>
bool PollFor(std::chrono::steady_clock::duration limit, Done done) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        for (int i = 0; i < 64; ++i) {
            if (done()) return true;
            PausePolling();
        }
    } while (std::chrono::steady_clock::now() < until);
    return done();
}

}  // namespace platform
