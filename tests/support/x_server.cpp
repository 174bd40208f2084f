/*
 * Starts Xvfb with the write end of a pipe as its descriptor 3 and reads back the display number
 * it prints there; screenshots go through a temporary file that is read and then removed.
 */
#include "tests/support/x_server.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/files.h"

std::string StartServer(std::unique_ptr<ChildProcess>& server, const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen,
                                 "-nolisten", "tcp"},
        ProcessOptions{.output = Stdout::discard, .descriptor3 = fds[1]});
    // With this copy of the write end closed, read meets end of file if the server exits without
    // printing a number.
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    // A timeout, end of file or the newline ends the loop; "99" and a newline give ":99".
    char c = 0;
    while (poll(&ready, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? std::string{} : ":" + number;
}

std::vector<uint8_t> Screenshot(const std::string& display, std::string& error) {
    const std::string shotFile = (std::filesystem::temp_directory_path() /
                                  ("quarn-screen-" + std::to_string(getpid()) + ".rgb"))
                                     .string();
    const ProcessResult shot =
        RunProcess({"/usr/bin/timeout", "20", "/usr/bin/import", "-display", display, "-window",
                    "root", "-depth", "8", "rgb:" + shotFile});
    error = shot.errorOutput;
    std::vector<uint8_t> rgb = shot.exitCode == 0 ? ReadFile(shotFile) : std::vector<uint8_t>{};
    std::remove(shotFile.c_str());
    return rgb;
}
