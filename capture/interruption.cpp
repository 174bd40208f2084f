/*
 * A lock-free atomic carries the first signal from the handler to the working code, which polls it
 * between steps and derives the exit status from it.
 */
#include "capture/interruption.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void Note(int signal) {
    int none = 0;
    // Succeeds only while the value is still 0, so a later signal cannot replace the first.
    noted.compare_exchange_strong(none, signal);
}

}  // namespace

void WatchForInterruption() {
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int Interruption() { return noted.load(); }

void ExitInterrupted(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "quarn-tool: interrupted after %s\n", what.c_str());
    std::exit(128 + Interruption());
}
