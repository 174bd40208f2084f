#include "art/whole_file.h"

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

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    const bool standardInput = path == "-";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(
        standardInput ? nullptr : std::fopen(path.c_str(), "rb"), std::fclose);
    std::FILE* in = standardInput ? stdin : owned.get();
    if (in == nullptr) Fail("cannot open", path, errno);
    std::vector<uint8_t> bytes;
    size_t filled = 0;
    do {
        bytes.resize(filled + (size_t{64} << 10));
        filled += std::fread(bytes.data() + filled, 1, bytes.size() - filled, in);
    } while (filled == bytes.size() && filled <= maxInputBytes);
    if (std::ferror(in)) Fail("cannot read", path, errno);
    if (filled > maxInputBytes)
        throw ArtError("cannot read " + path + ": longer than " +
                       std::to_string(maxInputBytes >> 20) + " MiB");
    bytes.resize(filled);
    return bytes;
}

void WriteWholeFile(const std::string& path, const void* data, size_t size) {
    AtomicFile file(path);
    file.Write(data, size);
    file.Commit();
}
