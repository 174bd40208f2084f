#include "io/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "io/error.h"
#include "io/atomic_file.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw QuarnError(std::string(what) + " " + path + ": " + std::strerror(error));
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

// Straight from the descriptor, without a stream's buffer between: one read
// of the whole file where its size is known, and one more that meets the
// end; otherwise (or when it grew meanwhile) on in doubling blocks to its
// end, at most one byte past the ceiling. Closes the descriptor unless it
// is stdin ("-").
std::vector<uint8_t> ReadAll(int descriptor, const std::string& path) {
    std::vector<uint8_t> bytes(FirstBlock(descriptor));
    size_t filled = 0;
    bool read = ReadOn(descriptor, bytes, filled);
    while (read && filled == bytes.size() && filled <= maxInputBytes) {
        bytes.resize(std::min(2 * bytes.size(), maxInputBytes + 1));
        read = ReadOn(descriptor, bytes, filled);
    }
    const int error = errno;
    if (path != "-") close(descriptor);
    if (!read) Fail("cannot read", path, error);
    if (filled > maxInputBytes)
        throw QuarnError("cannot read " + path + ": longer than " +
                       std::to_string(maxInputBytes >> 20) + " MiB");
    bytes.resize(filled);
    return bytes;
}

int OpenInput(const std::string& path) {
    const int descriptor = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) Fail("cannot open", path, errno);
    return descriptor;
}

// The one mapping the bus-error handler stands in for: a file that shrinks
// under a mapping raises SIGBUS on the pages past its new end, and the
// handler puts zero pages there so that the access goes on.
std::atomic<bool> guardTaken{false};
std::atomic<uint8_t*> guardedStart{nullptr};
std::atomic<size_t> guardedSize{0};
std::atomic<bool> guardedHit{false};
std::atomic<uintptr_t> pageSize{4096};
struct sigaction previousBusAction {};

void OnBusError(int signal, siginfo_t* info, void*) {
    auto* const address = static_cast<uint8_t*>(info->si_addr);
    uint8_t* const start = guardedStart.load();
    const size_t size = guardedSize.load();
    const bool fault = info->si_code > 0;  // not sent by kill or raise
    if (!fault || start == nullptr || address < start || address >= start + size) {
        // Not ours: whatever handled it before takes it, a fault as the
        // access repeats.
        sigaction(SIGBUS, &previousBusAction, nullptr);
        if (!fault) raise(signal);
        return;
    }
    const uintptr_t page = pageSize.load();
    auto* const from =
        reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(address) & ~(page - 1));
    mmap(from, static_cast<size_t>(start + size - from), PROT_READ,
         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    guardedHit.store(true);
}

// The file behind `descriptor` mapped whole under the guard, or null (then
// it is read instead). Closes the descriptor when mapped.
void* MapGuarded(int descriptor, size_t& size) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        uint64_t(status.st_size) > maxInputBytes)
        return nullptr;
    bool expected = false;
    if (!guardTaken.compare_exchange_strong(expected, true)) return nullptr;
    size = size_t(status.st_size);
    void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (mapping == MAP_FAILED || sigaction(SIGBUS, &action, &previousBusAction) != 0) {
        if (mapping != MAP_FAILED) munmap(mapping, size);
        guardTaken.store(false);
        return nullptr;
    }
    pageSize.store(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)));
    guardedHit.store(false);
    guardedSize.store(size);
    guardedStart.store(static_cast<uint8_t*>(mapping));
    close(descriptor);
    return mapping;
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    return ReadAll(OpenInput(path), path);
}

WholeFileView::WholeFileView(const std::string& path) : path_(path) {
    const int descriptor = OpenInput(path);
    size_t size = 0;
    if (path != "-") mapping_ = MapGuarded(descriptor, size);
    if (mapping_ != nullptr) {
        bytes_ = std::span(static_cast<const uint8_t*>(mapping_), size);
        return;
    }
    read_ = ReadAll(descriptor, path);
    bytes_ = read_;
}

WholeFileView::~WholeFileView() {
    if (mapping_ == nullptr) return;
    guardedStart.store(nullptr);
    sigaction(SIGBUS, &previousBusAction, nullptr);
    munmap(mapping_, bytes_.size());
    guardTaken.store(false);
}

void WholeFileView::CheckUnchanged() const {
    if (mapping_ != nullptr && guardedHit.load())
        throw QuarnError("cannot read " + path_ + ": it shrank while read");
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
