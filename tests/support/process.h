// Programs the tests start: quarn-tool, the quarn binary, an X server, Wine.
// The command is run as given (no shell), stdout and stderr are kept apart.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

enum class Stdout {
    discard,  // to /dev/null
    keep,     // into a file, handed back by Output()
    pipe,     // to a pipe the test reads from OutputPipe()
};

struct ProcessOptions {
    Stdout output = Stdout::keep;
    // NAME=value entries; each replaces an inherited variable of that name.
    std::vector<std::string> environment{};
    // Becomes the child's descriptor 3 (for example the write end of a pipe).
    int descriptor3 = -1;
    // False: stderr goes to /dev/null and no file is made for it, so that a
    // benchmark times the process and not the harness's files.
    bool keepErrors = true;
};

// A child process, killed if the test leaves it running; its stderr goes to
// a file of its own unless discarded.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& command, const ProcessOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // The read end under Stdout::pipe, -1 otherwise; the child owns it.
    int OutputPipe() const { return outputPipe_; }
    // The exit code; -1 when killed by a signal or never started.
    int Wait();
    // The exit code once it has ended within `limit`, else -1.
    int WaitFor(std::chrono::milliseconds limit);
    bool Running();
    void Signal(int signal) const;
    std::string Output() const;
    std::string ErrorOutput() const;

  private:
    pid_t pid_ = -1;
    int outputPipe_ = -1;
    std::string outputFile_, errorFile_;
};

struct ProcessResult {
    int exitCode = -1;  // -1: killed by a signal or not run
    std::string output;
    std::string errorOutput;
};

// Runs the command to its end.
ProcessResult RunProcess(const std::vector<std::string>& command,
                         const std::vector<std::string>& environment = {});

// Polls `condition` every `interval` until it holds (true) or `limit` has
// passed (false, after one last look). For what a test waits on: a sample
// count, a file, a window, a process's end.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds interval = std::chrono::milliseconds(10));
