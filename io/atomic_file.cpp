#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "io/error.h"

namespace {

constexpr int maxLinks = 40;  // as many as the system follows before ELOOP

// What a path names once symbolic links are followed, and what is there;
// one look at the file serves the checks below.
struct Target {
    std::string path;
    bool exists = false;
    struct stat status {};
};

// Follows a chain of links to its end, as open(O_CREAT) would: a link to a
// file that is not there yet names the file to create, not itself.
Target Resolve(const std::string& path) {
    Target target{path};
    if (path == "-") return target;
    // A device or a pipe, also through the system's own links such as
    // /dev/stdout, whose ends (pipe:[N]) are no names to follow.
    if (stat(path.c_str(), &target.status) == 0 && !S_ISREG(target.status.st_mode)) {
        target.exists = true;
        return target;
    }
    for (int links = 0;; ++links) {
        target.exists = lstat(target.path.c_str(), &target.status) == 0;
        if (!target.exists || !S_ISLNK(target.status.st_mode)) return target;
        std::error_code error;
        const std::filesystem::path to = std::filesystem::read_symlink(target.path, error);
        if (error) return target;
        if (links == maxLinks)
            throw QuarnError("cannot write " + path + ": " + std::strerror(ELOOP));
        target.path = (std::filesystem::path(target.path).parent_path() / to).string();
    }
}

// Where to write straight through, without a temporary.
bool IsStream(const Target& target) {
    return target.path == "-" || (target.exists && !S_ISREG(target.status.st_mode));
}

// The mode the temporary is given: what a plain fopen would give a new file
// (0666 less the umask), or the replaced file's own. That one's owner and
// group are kept where the system lets this process keep them (root, or a
// group it is in); a set-user-id or set-group-id bit is kept only with the
// owner or group it grants, never handed to whoever writes the file.
mode_t KeepOwnership(int descriptor, const Target& target) {
    if (!target.exists) {
        const mode_t mask = umask(0);
        umask(mask);
        return 0666 & ~mask;
    }
    const struct stat& old = target.status;
    mode_t mode = old.st_mode & 07777;
    if (fchown(descriptor, old.st_uid, old.st_gid) == 0) return mode;
    // The temporary stays this process's own; perhaps with the old group.
    if (geteuid() != old.st_uid) mode &= ~mode_t{S_ISUID};
    if (fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= ~mode_t{S_ISGID};
    return mode;
}

// A regular file takes every piece in one call; a pipe or a signal may stop
// it short, and it goes on from there. The error, or 0.
int WriteAll(int descriptor, std::span<iovec> pieces) {
    while (!pieces.empty()) {
        const ssize_t result = writev(descriptor, pieces.data(), static_cast<int>(pieces.size()));
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return result < 0 ? errno : EIO;
        size_t written = static_cast<size_t>(result);
        while (!pieces.empty() && written >= pieces.front().iov_len) {
            written -= pieces.front().iov_len;
            pieces = pieces.subspan(1);
        }
        if (written != 0) {
            pieces.front().iov_base = static_cast<uint8_t*>(pieces.front().iov_base) + written;
            pieces.front().iov_len -= written;
        }
    }
    return 0;
}

}  // namespace

TemporaryPath::TemporaryPath(const std::string& path) : name_(path) {
    const Target target = Resolve(path);
    target_ = target.path;
    if (IsStream(target)) return;
    const std::filesystem::path where(target_);
    std::string temporary =
        (where.parent_path() / ("." + where.filename().string() + ".XXXXXX")).string();
    descriptor_ = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor_ < 0) Fail("cannot create", errno);
    temporary_ = std::move(temporary);
    replaces_ = target.exists;
    mode_ = KeepOwnership(descriptor_, target);
}

TemporaryPath::~TemporaryPath() {
    if (descriptor_ >= 0) close(descriptor_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

void TemporaryPath::Commit() {
    if (temporary_.empty()) return;
    if (descriptor_ >= 0) close(std::exchange(descriptor_, -1));
    // Only now: the system clears a set-id bit on every write by a process
    // without the right to keep it, and on a change of owner.
    if (chmod(temporary_.c_str(), mode_) != 0) Fail("cannot write", errno);
    if (rename(temporary_.c_str(), target_.c_str()) != 0) Fail("cannot write", errno);
    temporary_.clear();
}

void TemporaryPath::Fail(const char* what, int error) const {
    throw QuarnError(std::string(what) + " " + name_ + ": " + std::strerror(error));
}

AtomicFile::AtomicFile(const std::string& path) : temporary_(path) {
    if (path == "-") {
        file_ = stdout;
        return;
    }
    const int descriptor = temporary_.ReleaseDescriptor();
    file_ =
        descriptor >= 0 ? fdopen(descriptor, "wb") : std::fopen(temporary_.Path().c_str(), "wb");
    if (file_ != nullptr) return;
    const int error = errno;
    if (descriptor >= 0) close(descriptor);
    temporary_.Fail("cannot create", error);
}

AtomicFile::~AtomicFile() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
}

void AtomicFile::Write(const void* data, size_t size) {
    if (size >= directBytes) return WriteThrough(data, size);
    if (size != 0 && std::fwrite(data, 1, size, file_) != size)
        temporary_.Fail("cannot write", errno);
}

// The stream's buffer would split a large piece in two calls, the second
// starting wherever the buffer ended; whole pieces of hundreds of kilobytes
// fill the page cache about twice as fast.
void AtomicFile::WriteThrough(const void* data, size_t size) {
    iovec piece{const_cast<void*>(data), size};
    WritePastBuffer(std::span(&piece, 1));
    // The stream learns where the file now ends (a pipe has no position).
    const off_t end = lseek(fileno(file_), 0, SEEK_CUR);
    if (end < 0) return;
    if (fseeko(file_, end, SEEK_SET) != 0) temporary_.Fail("cannot write", errno);
    if (temporary_.Replaces()) StartWriteback(end);
}

// A file renamed over another is written to disk inside the rename on ext4
// (so that a crash cannot leave the name with neither file's data), and the
// rename waits for the disk. Starting the writeback a mebibyte at a time as
// the file grows lets the disk take it while the rest is made.
void AtomicFile::StartWriteback(off_t end) {
    constexpr off_t step = off_t{1} << 20;
    end &= ~(step - 1);
    if (end <= writtenBack_) return;
    sync_file_range(fileno(file_), writtenBack_, end - writtenBack_, SYNC_FILE_RANGE_WRITE);
    writtenBack_ = end;
}

void AtomicFile::WriteLast(std::initializer_list<std::span<const uint8_t>> parts) {
    std::vector<iovec> pieces;
    pieces.reserve(parts.size());
    for (const std::span<const uint8_t> part : parts)
        if (!part.empty()) pieces.push_back({const_cast<uint8_t*>(part.data()), part.size()});
    WritePastBuffer(pieces);
}

// The buffered bytes, then `pieces` straight to the descriptor.
void AtomicFile::WritePastBuffer(std::span<iovec> pieces) {
    if (std::fflush(file_) != 0) temporary_.Fail("cannot write", errno);
    if (const int error = WriteAll(fileno(file_), pieces); error != 0)
        temporary_.Fail("cannot write", error);
}

bool AtomicFile::Overwrite(uint64_t offset, const void* data, size_t size) {
    if (file_ == stdout) return false;
    const off_t end = ftello(file_);
    if (end < 0) return false;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
        temporary_.Fail("cannot write", errno);
    Write(data, size);
    if (fseeko(file_, end, SEEK_SET) != 0) temporary_.Fail("cannot write", errno);
    return true;
}

void AtomicFile::Finish() {
    std::FILE* file = std::exchange(file_, nullptr);
    if (file == nullptr) return;
    int error = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) error = errno != 0 ? errno : EIO;
    if (file != stdout && std::fclose(file) != 0 && error == 0) error = errno;
    if (error != 0) temporary_.Fail("cannot write", error);
}

void AtomicFile::Commit() {
    Finish();
    temporary_.Commit();
}
