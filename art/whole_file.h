// Whole-file reads and writes, for the art's sources and the tool's inputs
// and outputs. "-" is stdin for a read and stdout for a write. A write goes
// through AtomicFile: the target is replaced whole or left as it was.
//
// Refuses (ArtError naming the path and the reason): a file that cannot be
// opened or read (a folder, say), and one longer than maxInputBytes, the
// ceiling of every input a tool reads whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

inline constexpr size_t maxInputBytes = size_t{256} << 20;

std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const void* data, size_t size);
// The parts one after another, without joining them first.
void WriteWholeFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts);
