// Shared by the quarn-tool subcommands: how failures leave a command.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A command fails by throwing ToolError; main prints its message as one line
// on stderr and exits 1. Usage errors are CLI11's and exit 2.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const void* data, size_t size);
