#include "art/whole_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "art/art_error.h"
#include "art/atomic_file.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw ArtError(std::string(what) + " " + path + ": " + std::strerror(error));
}

// The size a regular file tells, plus one byte so the first read already
// meets the end; a pipe or a terminal starts from 64 KiB.
size_t FirstBlock(std::FILE* in) {
    struct stat status {};
    if (fstat(fileno(in), &status) == 0 && S_ISREG(status.st_mode))
        return std::min<size_t>(size_t(status.st_size), maxInputBytes) + 1;
    return size_t{64} << 10;
}

}  // namespace

// One read of the whole file where its size is known; otherwise (or when it
// grew meanwhile) read on in doubling blocks to its end, at most one byte
// past the ceiling.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    const bool standardInput = path == "-";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(
        standardInput ? nullptr : std::fopen(path.c_str(), "rb"), std::fclose);
    std::FILE* in = standardInput ? stdin : owned.get();
    if (in == nullptr) Fail("cannot open", path, errno);
    std::vector<uint8_t> bytes(FirstBlock(in));
    size_t filled = 0;
    for (;;) {
        filled += std::fread(bytes.data() + filled, 1, bytes.size() - filled, in);
        if (filled < bytes.size() || filled > maxInputBytes) break;
        bytes.resize(std::min(2 * bytes.size(), maxInputBytes + 1));
    }
    if (std::ferror(in)) Fail("cannot read", path, errno);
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
