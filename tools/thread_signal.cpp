/*
 * Wakes threads blocked on a condition and eases the processor between polls.
 */
#include "tools/thread_signal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Taking the mutex first means a waiter that found its condition false is already waiting when the
// notification comes.
void Signal::Notify() {
    { const std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

void Signal::Pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}
