// quarn-tool as the tests run it: the build's own binary, the arguments
// passed as they are (no shell).
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"

// The command line that runs quarn-tool with `arguments`.
std::vector<std::string> ToolCommand(const std::vector<std::string>& arguments);

ProcessResult RunTool(const std::vector<std::string>& arguments);
