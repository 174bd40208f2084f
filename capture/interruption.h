// Ctrl-C, SIGTERM and SIGHUP during long work that writes a file (capture,
// render): the handler only notes the signal, the work stops at its next
// frame or block, completes what it wrote so that it plays, keeps it under
// its name and leaves with the shell's status for the signal (128 + its
// number: 130, 143, 129). SIGPIPE is ignored meanwhile, so that a reader
// that goes away (`-o - | head`) is a failed write reported in one line and
// exit 1, like any other.
#pragma once

#include <string>

// Installs the handlers for the rest of the process.
void WatchForInterruption();

// The signal noted so far, 0 for none.
int Interruption();

// Prints "quarn-tool: interrupted after WHAT" and exits 128 + the signal.
[[noreturn]] void ExitInterrupted(const std::string& what);
