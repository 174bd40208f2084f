/*
 * Starts programs with posix_spawn and hands their exit code and output back to the tests. The
 * ChildProcess constructor gathers the descriptor redirections, argv and environment, spawns, and
 * keeps the pid that the other methods act on. Kept output goes to temporary files, not pipes, so
 * a child that prints a lot never blocks on a test that is not reading; Output and ErrorOutput
 * read those files back, and the destructor removes them. Wait and WaitFor set pid_ to -1 once the
 * child is collected, which leaves the destructor nothing to kill. RunProcess does the whole
 * sequence in one call.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "tests/support/files.h"

extern char** environ;

namespace {

// An empty file of a name no other test, process or worktree uses.
std::string UniqueTempFile(const char* what) {
    std::string path =
        (std::filesystem::temp_directory_path() / (std::string("quarn_") + what + "_XXXXXX"))
            .string();
    // mkstemp writes the chosen name over the X's in place and creates the file, so the name is
    // taken from here on.
    const int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("cannot create a file in the temporary directory");
    close(fd);
    return path;
}

// The inherited environment with the given variables in place of their
// namesakes.
std::vector<char*> Environment(const std::vector<std::string>& given) {
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view inherited(*e);
        const auto sameName = [&](const std::string& v) {
            // Names are compared with their '=' included, so HOME=/a replaces an inherited HOME=
            // but not HOMEDIR=.
            return inherited.substr(0, inherited.find('=') + 1) == v.substr(0, v.find('=') + 1);
        };
        if (std::none_of(given.begin(), given.end(), sameName)) envp.push_back(*e);
    }
    // These pointers lead into the strings of `given`, which must outlive the spawn.
    for (const std::string& e : given) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    return envp;
}

// WEXITSTATUS means something only after a normal exit, hence the test first.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command, const ProcessOptions& options)
    : errorFile_(options.keepErrors ? UniqueTempFile("stderr") : std::string{}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    switch (options.output) {
    case Stdout::discard:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        break;
    case Stdout::keep:
        outputFile_ = UniqueTempFile("stdout");
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile_.c_str(),
                                         O_WRONLY | O_TRUNC, 0);
        break;
    case Stdout::pipe:
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        // The actions run in the child in the order added: the write end becomes stdout before
        // both original descriptors are closed.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        break;
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                     errorFile_.empty() ? "/dev/null" : errorFile_.c_str(),
                                     O_WRONLY | O_TRUNC, 0);
    // Added after the pipe's closes, so a pipe end that happens to be number 3 is gone before
    // descriptor 3 is put in place.
    if (options.descriptor3 >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.descriptor3, 3);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<char*> envp = Environment(options.environment);
    // posix_spawn does not search PATH, so argv[0] must be a path. It returns an error number, and
    // pid_ is then reset so that Started() is false.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (options.output == Stdout::pipe) {
        // While the test held this write end, reading the pipe would never come to an end of file.
        close(fds[1]);
        outputPipe_ = fds[0];
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        // The wait after the kill collects the child, which would otherwise stay a zombie.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outputPipe_ >= 0) close(outputPipe_);
    for (const std::string& file : {outputFile_, errorFile_})
        if (!file.empty()) std::remove(file.c_str());
}

int ChildProcess::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    const bool ended = waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended ? ExitCode(status) : -1;
}

int ChildProcess::WaitFor(std::chrono::milliseconds limit) {
    int code = -1;
    WaitUntil(
        [&] {
            int status = 0;
            // WNOHANG makes waitpid return 0 while the child runs, which polls again. Without a
            // child the poll ends at once with -1. If the limit passes, pid_ is kept, so the child
            // can still be waited for or killed.
            if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return pid_ <= 0;
            pid_ = -1;
            code = ExitCode(status);
            return true;
        },
        limit, std::chrono::milliseconds(20));
    return code;
}

bool ChildProcess::Running() {
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

void ChildProcess::Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
}

std::string ChildProcess::Output() const {
    return outputFile_.empty() ? std::string{} : ReadText(outputFile_);
}

std::string ChildProcess::ErrorOutput() const {
    return errorFile_.empty() ? std::string{} : ReadText(errorFile_);
}

ProcessResult RunProcess(const std::vector<std::string>& command,
                         const std::vector<std::string>& environment) {
    ChildProcess child(command, {.output = Stdout::keep, .environment = environment});
    if (!child.Started()) throw std::runtime_error("cannot start " + command[0]);
    ProcessResult result;
    result.exitCode = child.Wait();
    // Read only after Wait, when the child has written everything, and before `child` goes out of
    // scope and deletes the files.
    result.output = child.Output();
    result.errorOutput = child.ErrorOutput();
    return result;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds interval) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(interval);
    }
    return true;
}
