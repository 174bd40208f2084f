/*
 * Starts programs with posix_spawn and follows them by process id until they are reaped, by a wait
 * or by the destructor. On top of that it brings up an X server, which reports its display number
 * through a pipe, and takes screenshots by running import into a scratch file that is read back as
 * bytes. The caller keeps the server's Child alive for as long as it uses the display.
 */
#include "desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include "intro_run.h"

extern char** environ;

using namespace std::chrono_literals;

Child::Child(const std::vector<std::string>& command, const std::vector<std::string>& environment,
             const std::string& errorFile, int fdForDisplay) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fdForDisplay >= 0) posix_spawn_file_actions_adddup2(&actions, fdForDisplay, 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Both arrays only borrow the strings' characters, so command and environment must stay
    // unchanged until posix_spawn returns.
    std::vector<char*> argv, envp;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view inherited(*e);
        const auto sameName = [&](const std::string& v) {
            // The '=' is part of the comparison, so "DISPLAY=:5" replaces an inherited
            // "DISPLAY=:0" but leaves "DISPLAY_X=1" alone.
            return inherited.substr(0, inherited.find('=') + 1) == v.substr(0, v.find('=') + 1);
        };
        if (std::none_of(environment.begin(), environment.end(), sameName)) envp.push_back(*e);
    }
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // argv[0] must be a path, since posix_spawn does not search PATH.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
    // The check matters: kill with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int Child::WaitFor(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // Once reaped, the id may be reused by the system, so the destructor must not kill it.
            // An end by signal also gives -1.
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

bool Child::Running() {
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

void Child::Signal(int signal) const { kill(pid_, signal); }

std::string StartServer(std::unique_ptr<Child>& server, const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    server = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen,
                                 "-nolisten", "tcp"},
        std::vector<std::string>{}, "/dev/null", fds[1]);
    // With the parent's copy closed, a server that dies early ends the read at once instead of
    // after the timeout.
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    // The 20 s limit applies to each byte's wait; "7" and a newline give ":7".
    char c = 0;
    while (poll(&ready, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? std::string{} : ":" + number;
}

std::vector<uint8_t> Screenshot(const std::string& display, std::string& error) {
    const std::string shotFile = ScratchPath("screen.rgb");
    const RunResult shot =
        RunCommand({"/usr/bin/timeout", "20", "/usr/bin/import", "-display", display, "-window",
                    "root", "-depth", "8", "rgb:" + shotFile});
    error = shot.errorOutput;
    // The file is read only after success, but removed either way.
    std::vector<uint8_t> rgb = shot.exitCode == 0 ? ReadBytes(shotFile) : std::vector<uint8_t>{};
    std::remove(shotFile.c_str());
    return rgb;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
