// Shared by the quarn-tool subcommands: how failures leave a command.
#pragma once

#include <cstdint>
#include <stdexcept>

// A command fails by throwing ToolError; main prints its message as one line
// on stderr and exits 1. Usage errors are CLI11's and exit 2.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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
