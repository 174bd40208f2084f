/*
 * Puts the tool's path in front of the arguments and hands the list unchanged to RunProcess.
 */
#include "tests/support/tool.h"

std::vector<std::string> ToolCommand(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{QUARN_TOOL};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

ProcessResult RunTool(const std::vector<std::string>& arguments) {
    return RunProcess(ToolCommand(arguments));
}
