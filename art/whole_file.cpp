#include "art/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "art/art_error.h"
#include "art/atomic_file.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw ArtError(std::string(what) + " " + path + ": " + std::strerror(error));
}

// The size a regular file tells, plus one byte so the first read already
// meets the end; a pipe or a terminal starts from 64 KiB.
size_t FirstBlock(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        return std::min<size_t>(size_t(status.st_size), maxInputBytes) + 1;
    return size_t{64} << 10;
}

// Fills `bytes` from `filled` on, to its end or the end of the input.
// False, with errno, on a read error.
bool ReadOn(int descriptor, std::vector<uint8_t>& bytes, size_t& filled) {
    while (filled < bytes.size()) {
        const ssize_t got = read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

// Straight from the descriptor, without a stream's buffer between: one read
// of the whole file where its size is known, and one more that meets the
// end; otherwise (or when it grew meanwhile) on in doubling blocks to its
// end, at most one byte past the ceiling.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    const bool standardInput = path == "-";
    const int descriptor = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) Fail("cannot open", path, errno);
    std::vector<uint8_t> bytes(FirstBlock(descriptor));
    size_t filled = 0;
    bool read = ReadOn(descriptor, bytes, filled);
    while (read && filled == bytes.size() && filled <= maxInputBytes) {
        bytes.resize(std::min(2 * bytes.size(), maxInputBytes + 1));
        read = ReadOn(descriptor, bytes, filled);
    }
    const int error = errno;
    if (!standardInput) close(descriptor);
    if (!read) Fail("cannot read", path, error);
    if (filled > maxInputBytes)
        throw ArtError("cannot read " + path + ": longer than " +
                       std::to_string(maxInputBytes >> 20) + " MiB");
    bytes.resize(filled);
    return bytes;
}

void WriteWholeFile(const std::string& path, const void* data, size_t size) {
    WriteWholeFile(path, {std::span(static_cast<const uint8_t*>(data), size)});
}

void WriteWholeFile(const std::string& path,
                    std::initializer_list<std::span<const uint8_t>> parts) {
    AtomicFile file(path);
    file.WriteLast(parts);
    file.Commit();
}
