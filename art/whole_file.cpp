#include "art/whole_file.h"

#include <algorithm>
#include <fstream>

#include "art/art_error.h"

// One read of the size the file has; a file that cannot tell its size (a
// pipe) or grows meanwhile is read on in doubling blocks until its end.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ArtError("cannot open " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.clear();
    in.seekg(0);
    in.clear();
    // One byte more than the size, so the first read already meets the end.
    std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) + 1 : 0);
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(std::max<size_t>(2 * bytes.size(), 65536));
        in.read(reinterpret_cast<char*>(bytes.data() + filled),
                static_cast<std::streamsize>(bytes.size() - filled));
        filled += static_cast<size_t>(in.gcount());
        if (!in) break;
    }
    if (in.bad()) throw ArtError("cannot read " + path);
    bytes.resize(filled);
    return bytes;
}

void WriteWholeFile(const std::string& path, const void* data, size_t size) {
    WriteWholeFile(path, {std::span(static_cast<const uint8_t*>(data), size)});
}

void WriteWholeFile(const std::string& path,
                    std::initializer_list<std::span<const uint8_t>> parts) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw ArtError("cannot create " + path);
    for (const std::span<const uint8_t> part : parts)
        out.write(reinterpret_cast<const char*>(part.data()),
                  static_cast<std::streamsize>(part.size()));
    if (!out.flush()) throw ArtError("cannot write " + path);
}
