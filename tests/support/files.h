// Whole files read for the tests; a file that cannot be read throws, so a
// missing file never passes for an empty one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> ReadFile(const std::string& path);
std::string ReadText(const std::string& path);

// A file of the source tree's resources/ folder.
std::vector<uint8_t> ReadResource(const std::string& name);
