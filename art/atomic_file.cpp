/*
 * Writes a file under a temporary name and renames it over the target on Commit. TemporaryPath
 * owns the name and removes the temporary unless it was committed; AtomicFile owns the stream on
 * top of it.
 */
#include "art/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "art/art_error.h"

namespace {

// Where to write straight through, without a temporary.
bool IsStream(const std::string& path) {
    struct stat status {};
    // A path that does not exist fails stat and so counts as a regular file to be created.
    return path == "-" || (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode));
}

std::string ResolveLink(const std::string& path) {
    std::error_code error;
    if (path == "-" || !std::filesystem::is_symlink(path, error)) return path;
    // Renaming over the link would replace the link itself, so its destination becomes the target.
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

// The target's own mode when it exists; else what a plain fopen would
// give a new file, 0666 less the umask.
mode_t ModeFor(const std::string& target) {
    struct stat status {};
    if (stat(target.c_str(), &status) == 0) return status.st_mode & 07777;
    // umask can only be read by setting it, so the old value is put straight back. A mask of 022
    // gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

TemporaryPath::TemporaryPath(const std::string& path) : name_(path), target_(ResolveLink(path)) {
    if (IsStream(target_)) return;
    const std::filesystem::path target(target_);
    std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) Fail("cannot create", errno);
    temporary_ = std::move(temporary);
    // mkstemp creates the file with mode 0600.
    fchmod(descriptor, ModeFor(target_));
    close(descriptor);
}

TemporaryPath::~TemporaryPath() {
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

void TemporaryPath::Commit() {
    if (temporary_.empty()) return;
    if (rename(temporary_.c_str(), target_.c_str()) != 0) Fail("cannot write", errno);
    // An empty name tells the destructor there is nothing to remove.
    temporary_.clear();
}

void TemporaryPath::Fail(const char* what, int error) const {
    throw ArtError(std::string(what) + " " + name_ + ": " + std::strerror(error));
}

AtomicFile::AtomicFile(const std::string& path) : temporary_(path) {
    file_ = path == "-" ? stdout : std::fopen(temporary_.Path().c_str(), "wb");
    if (file_ == nullptr) temporary_.Fail("cannot create", errno);
}

AtomicFile::~AtomicFile() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
}

void AtomicFile::Write(const void* data, size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, file_) != size)
        temporary_.Fail("cannot write", errno);
}

bool AtomicFile::Overwrite(uint64_t offset, const void* data, size_t size) {
    if (file_ == stdout) return false;
    // Returns false when the stream cannot seek; otherwise the position goes back to the end
    // afterwards, so later writes still append.
    const off_t end = ftello(file_);
    if (end < 0) return false;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
        temporary_.Fail("cannot write", errno);
    Write(data, size);
    if (fseeko(file_, end, SEEK_SET) != 0) temporary_.Fail("cannot write", errno);
    return true;
}

void AtomicFile::Commit() {
    // Cleared first so that the destructor does not close the stream again if Fail throws.
    std::FILE* file = std::exchange(file_, nullptr);
    int error = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) error = errno != 0 ? errno : EIO;
    // fclose runs even after a failed flush, but the first error is the one reported.
    if (file != stdout && std::fclose(file) != 0 && error == 0) error = errno;
    if (error != 0) temporary_.Fail("cannot write", error);
    temporary_.Commit();
}
