// A file that appears complete or not at all, for every file the art and the
// tools write. The bytes go to a temporary file beside the target (same
// folder, so the rename stays on one file system, named ".NAME.XXXXXX");
// Commit renames it over the target. Destroyed without Commit (an error on
// the way), it removes the temporary and the target is left as it was.
//
// "-" is stdout, and a target that exists and is not a regular file (a
// device such as /dev/null or /dev/full, a pipe) is written straight through:
// neither can be renamed over. A symbolic link is followed: the file it
// points to is replaced. Every failure throws ArtError naming the path and
// the system's reason. The file keeps the mode of the one it replaces.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class AtomicFile {
  public:
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void Write(const void* data, size_t size);
    // Flushes, closes and renames into place. Nothing may be written after.
    void Commit();

  private:
    std::string path_;       // as the caller named it, for messages
    std::string target_;     // what Commit replaces
    std::string temporary_;  // empty when written straight through
    std::FILE* file_ = nullptr;
};
