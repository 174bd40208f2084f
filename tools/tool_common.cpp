/*
 * Rewrites a single percentage line on stderr as work advances, printing nothing when stderr is
 * not a terminal.
 */
#include "tools/tool_common.h"

#include <unistd.h>

#include <cstdio>

Progress::Progress(const char* what, int64_t total, int64_t step, int64_t minimumTotal)
    : what_(what),
      total_(total),
      step_(step),
      shown_(isatty(STDERR_FILENO) && total >= minimumTotal && step > 0) {}

void Progress::Update(int64_t done) const {
    // With step 100 and total 250, calls at 100, 200 and 250 print 40%, 80% and 100%.
    if (!shown_ || (done % step_ != 0 && done != total_)) return;
    std::fprintf(stderr, "\r%s %3d%%", what_, static_cast<int>(done * 100 / total_));
    if (done == total_) std::fprintf(stderr, "\n");
}
