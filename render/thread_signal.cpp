/*
 * Wakes every waiter after passing once through the waiters' mutex.
 */
#include "render/thread_signal.h"

void Signal::Notify() {
    { const std::lock_guard lock(mutex_); }
    changed_.notify_all();
}
