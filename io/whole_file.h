// Whole-file reads and writes, for the art's sources and the tool's inputs
// and outputs. "-" is stdin for a read and stdout for a write. A write goes
// through AtomicFile: the target is replaced whole or left as it was.
//
// Refuses (QuarnError naming the path and the reason): a file that cannot be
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

// A whole input for a reader that only looks at its bytes. A regular file
// is mapped from the system's file cache: no copy, and no memory of its own
// to fill page by page. That buys 25 % on `quarn-tool gif` of a 4 MB
// picture (13.3 ms against 17.7 ms read, medians of 1000 runs), 9 % on one
// of 1 MB or of 120 KB, 5 % on the intro's background of 48 KB. "-", a pipe or a device, an empty file, and a second view while
// one is mapped are read as ReadWholeFile reads them, with its refusals.
//
// Should the file shrink while mapped, the bytes past its new end read as
// zeros instead of ending the process, and CheckUnchanged refuses them.
class WholeFileView {
  public:
    explicit WholeFileView(const std::string& path);
    ~WholeFileView();
    WholeFileView(const WholeFileView&) = delete;
    WholeFileView& operator=(const WholeFileView&) = delete;

    std::span<const uint8_t> Bytes() const { return bytes_; }
    // QuarnError when the file shrank under the mapping: Bytes() no longer
    // held what the file did.
    void CheckUnchanged() const;

  private:
    std::string path_;
    std::vector<uint8_t> read_;  // when read rather than mapped
    void* mapping_ = nullptr;
    std::span<const uint8_t> bytes_;
};
void WriteWholeFile(const std::string& path, const void* data, size_t size);
// The parts one after another, without joining them first.
void WriteWholeFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts);
