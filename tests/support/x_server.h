// An X server of the test's own (Xvfb) and screenshots of it, for the tests
// that run the programs on a desktop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

// Xvfb picks a free display itself (-displayfd) and reports it when ready;
// returns ":N", or empty when it did not come up within 20 s.
// screen: WIDTHxHEIGHTxDEPTH.
std::string StartServer(std::unique_ptr<ChildProcess>& server,
                        const std::string& screen = "640x480x16");

// The whole screen as 8-bit RGB, width × height × 3 bytes; empty when import
// failed (its message in `error`).
std::vector<uint8_t> Screenshot(const std::string& display, std::string& error);
