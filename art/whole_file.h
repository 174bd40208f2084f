// Whole-file reads and writes, for the art's sources and the tool's inputs
// and outputs. Both throw ArtError naming the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const void* data, size_t size);
// The parts one after another, without joining them first.
void WriteWholeFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts);
