#include "art/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "art/art_error.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw ArtError(std::string(what) + " " + path + ": " + std::strerror(error));
}

// Where to write straight through, without a temporary.
bool IsStream(const std::string& path) {
    struct stat status {};
    return path == "-" || (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode));
}

std::string ResolveLink(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

// The target's own mode when it exists; else what a plain fopen would
// give a new file, 0666 less the umask.
mode_t ModeFor(const std::string& target) {
    struct stat status {};
    if (stat(target.c_str(), &status) == 0) return status.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : path_(path), target_(ResolveLink(path)) {
    if (path == "-") {
        file_ = stdout;
        return;
    }
    if (IsStream(target_)) {
        file_ = std::fopen(target_.c_str(), "wb");
        if (file_ == nullptr) Fail("cannot create", path_, errno);
        return;
    }
    const std::filesystem::path target(target_);
    temporary_ = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(temporary_.data());
    if (descriptor < 0) {
        const int error = errno;
        temporary_.clear();
        Fail("cannot create", path_, error);
    }
    fchmod(descriptor, ModeFor(target_));
    file_ = fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        close(descriptor);
        unlink(temporary_.c_str());
        Fail("cannot create", path_, error);
    }
}

AtomicFile::~AtomicFile() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    if (file_ != nullptr && !temporary_.empty()) unlink(temporary_.c_str());
}

void AtomicFile::Write(const void* data, size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) Fail("cannot write", path_, errno);
}

void AtomicFile::Commit() {
    std::FILE* file = std::exchange(file_, nullptr);
    int error = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) error = errno != 0 ? errno : EIO;
    if (file != stdout && std::fclose(file) != 0 && error == 0) error = errno;
    if (error == 0 && !temporary_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0)
        error = errno;
    if (error == 0) return;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    Fail("cannot write", path_, error);
}
