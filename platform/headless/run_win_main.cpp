// Kept apart so that only executables that run the program's own WinMain
// need one.
#include "platform/headless/headless_host.h"

namespace platform {

HeadlessResult RunHeadless(const HeadlessConfig& config) { return RunHeadless(config, &WinMain); }

}  // namespace platform
