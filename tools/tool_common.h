// Shared by the quarn-tool subcommands: how failures leave a command, and
// the progress line of long work.
#pragma once

#include <cstdint>

#include "io/error.h"
#include "io/printable_text.h"

// A command fails by throwing QuarnError (io/error.h), as the libraries it
// calls do; main prints its message, made printable, as one line on stderr
// and exits 1. Usage errors are CLI11's and exit 2 (the strict option
// values of option_parsing.h among them). Output to stdout that could not be
// written is a failure too: main checks it once the command is done.

// A carriage-return progress line for long work, only for a person watching
// a terminal: shown when stderr is one and the work has at least
// `minimumTotal` units, updated every `step` units and at the end.
class Progress {
  public:
    Progress(const char* what, int64_t total, int64_t step, int64_t minimumTotal);
    void Update(int64_t done) const;

  private:
    const char* what_;
    int64_t total_;
    int64_t step_;
    bool shown_;
};
