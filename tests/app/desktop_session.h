// What the desktop tests share: a child process killed when the test leaves
// it running, an X server of its own (Xvfb) and screenshots of it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class Child {
  public:
    // stdout goes nowhere, stderr to errorFile; fdForDisplay becomes fd 3.
    // The given variables replace inherited ones of the same name.
    Child(const std::vector<std::string>& command, const std::vector<std::string>& environment,
          const std::string& errorFile, int fdForDisplay = -1);
    ~Child();
    bool Started() const { return pid_ > 0; }
    // Exit code once it has ended within the time given, else -1.
    int WaitFor(std::chrono::milliseconds limit);
    bool Running();
    void Signal(int signal) const;

  private:
    pid_t pid_ = -1;
};

// Xvfb picks a free display itself (-displayfd) and reports it when ready;
// returns ":N", or empty when it did not come up. screen: WxHxDEPTH.
std::string StartServer(std::unique_ptr<Child>& server, const std::string& screen = "640x480x16");

// The whole screen as 8-bit RGB, width × height × 3 bytes; empty when import
// failed (its message in `error`).
std::vector<uint8_t> Screenshot(const std::string& display, std::string& error);

std::string ReadText(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path);
