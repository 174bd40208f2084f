// A file that appears complete or not at all, for every file the art and the
// tools write. The bytes go to a temporary file beside the target (same
// folder, so the rename stays on one file system, named ".NAME.XXXXXX");
// Commit renames it over the target. Destroyed without Commit (an error on
// the way), it removes the temporary and the target is left as it was.
//
// "-" is stdout, and a target that exists and is not a regular file (a
// device such as /dev/null or /dev/full, a pipe) is written straight through:
// neither can be renamed over. A symbolic link is followed (a chain of them
// to its end): the file it points to is replaced, or created when it is not
// there yet. Every failure throws QuarnError naming the path and the
// system's reason. The file keeps the mode, owner and group of the one it
// replaces as far as this process may give them; a set-user-id or
// set-group-id bit stays only where its owner or group did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <sys/types.h>
#include <sys/uio.h>
#include <span>
#include <string>
#include <utility>

// The temporary alone, reserved as an empty file, for a writer that opens
// the file by name itself (a muxer, libpng's stdio). Path() is where to
// write: the temporary, or the target when written straight through.
class TemporaryPath {
  public:
    explicit TemporaryPath(const std::string& path);
    ~TemporaryPath();
    TemporaryPath(const TemporaryPath&) = delete;
    TemporaryPath& operator=(const TemporaryPath&) = delete;

    const std::string& Path() const { return temporary_.empty() ? target_ : temporary_; }
    // Whether Commit puts the temporary in place of a file that is there.
    bool Replaces() const { return replaces_; }
    // The temporary's open descriptor, for a writer that goes on through
    // it; -1 when written straight through or already taken. Whoever takes
    // it closes it before Commit.
    int ReleaseDescriptor() { return std::exchange(descriptor_, -1); }
    // Renames into place; the file must be complete and closed.
    void Commit();
    [[noreturn]] void Fail(const char* what, int error) const;

  private:
    std::string name_;       // as the caller named it, for messages
    std::string target_;     // what Commit replaces
    std::string temporary_;  // empty when written straight through or committed
    int descriptor_ = -1;    // the temporary's, until released or committed
    bool replaces_ = false;
    mode_t mode_ = 0;        // given to the temporary at Commit
};

// Not copyable, as its TemporaryPath is not.
class AtomicFile {
  public:
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();

    // Pieces of directBytes and more go to the file whole, in one call
    // after the bytes buffered before them.
    void Write(const void* data, size_t size);
    // The file's last bytes, the parts one after another in as few system
    // calls as the target takes, past the buffer (flushed first). Only
    // Commit may follow: the stream no longer knows where the file ends.
    void WriteLast(std::initializer_list<std::span<const uint8_t>> parts);
    // Rewrites bytes already written (a header's sizes) and comes back to
    // the end. False, and nothing done, on stdout or a target that cannot
    // seek (a pipe).
    bool Overwrite(uint64_t offset, const void* data, size_t size);
    // Flushes and closes: the file is complete, not yet in place. For a set
    // of files that appear together, each finished before any is committed.
    void Finish();
    // Finishes (unless done) and renames into place. Nothing may be written
    // after Finish or Commit.
    void Commit();

    static constexpr size_t directBytes = 16 * 1024;

  private:
    void WriteThrough(const void* data, size_t size);
    void WritePastBuffer(std::span<iovec> pieces);
    void StartWriteback(off_t end);

    TemporaryPath temporary_;
    std::FILE* file_ = nullptr;
    off_t writtenBack_ = 0;  // where the writeback started so far ends
};
