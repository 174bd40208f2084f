/*
 * Counts the CPUs in the calling thread's affinity mask, and eases polling loops with a pause
 * instruction or a yield.
 */
#include "platform/polling.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <sched.h>

#include <thread>

namespace platform {

int32_t UsableCpus() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
}

void PausePolling() {
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace platform
