// Where the tools' long outputs go: never straight under the promised name.
// The bytes are written to a temporary file beside the target and renamed
// onto it only once complete, so a failure (a full disk, an encoder error,
// an interrupted run) leaves the target as it was. "-" is stdout; a target
// that exists and is no regular file (/dev/null, a pipe) is written directly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A fresh temporary name beside `target` (same folder, so the rename cannot
// cross file systems), reserved as an empty file. Removed on destruction
// unless committed. For a target that is no regular file, the target itself.
class TemporaryName {
  public:
    explicit TemporaryName(std::string target);  // ToolError "cannot create TARGET"
    ~TemporaryName();
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    const std::string& Path() const { return path_; }
    const std::string& Target() const { return target_; }
    void Commit();  // renames onto the target; ToolError "cannot write TARGET"

  private:
    std::string target_;
    std::string path_;
    bool committed_ = false;
    bool direct_ = false;
};

class OutputFile {
  public:
    explicit OutputFile(const std::string& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsStdout() const { return temporary_ == nullptr; }
    void Write(const void* data, size_t size);
    // Rewrites bytes already written (a header's sizes); false on stdout.
    bool Overwrite(uint64_t offset, const void* data, size_t size);
    void Commit();  // flushes, closes and renames; ToolError "cannot write TARGET"

  private:
    std::string target_;
    std::unique_ptr<TemporaryName> temporary_;  // null for stdout
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};
