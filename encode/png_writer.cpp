/*
 * Checks a block of pixels, has the PNG plugin compress it into memory and writes the result to a
 * file. The plugin calls back with pieces of the file, which AppendBytes collects, and failures
 * come back as a status or a flag that WritePng turns into exceptions.
 */
#include "encode/png_writer.h"

#include <new>

#include "io/whole_file.h"
#include "io/error.h"
#include "encode/plugin.h"

namespace {

struct Bytes {
    std::vector<uint8_t> bytes;
    bool outOfMemory = false;
};

// Called from the plugin's C frames: nothing may be thrown through them.
void AppendBytes(void* sink, const uint8_t* data, size_t size) {
    auto* out = static_cast<Bytes*>(sink);
    // After a failed insert the remaining pieces are ignored, and WritePng reports the flag once
    // the encoder returns.
    if (out->outOfMemory) return;
    try {
        out->bytes.insert(out->bytes.end(), data, data + size);
    } catch (const std::bad_alloc&) {
        out->outOfMemory = true;
    }
}

}  // namespace

PngStatus EncodePng(int width, int height, PngChannels channels, const uint8_t* const* rows,
                    int level, PngAppend append, void* sink) {
    // Looked up on the first call only. If the lookup throws, the static stays uninitialised and
    // the next call tries again.
    static auto* const encode =
        PluginEntry<decltype(QuarnPngEncode)>("quarn-png.so", "QuarnPngEncode", "PNG files");
    return static_cast<PngStatus>(
        encode(width, height, static_cast<int>(channels), rows, level, append, sink));
}

void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              PngChannels channels) {
    const size_t rowBytes = size_t(width) * static_cast<size_t>(channels);
    if (width <= 0 || height <= 0 || pixels.size() != rowBytes * size_t(height))
        throw QuarnError("PNG: pixel data does not match " + std::to_string(width) + "x" +
                        std::to_string(height));
    std::vector<const uint8_t*> rows;
    // The row pointers refer into pixels, which is not copied.
    for (int y = 0; y < height; ++y) rows.push_back(pixels.data() + size_t(y) * rowBytes);
    Bytes out;
    const PngStatus status = EncodePng(width, height, channels, rows.data(), 9, AppendBytes, &out);
    if (status == pngOutOfMemory || out.outOfMemory) throw QuarnError("PNG: out of memory");
    if (status != pngEncoded) throw QuarnError("PNG: the encoder failed");
    // Reached only after a complete encode, so a failed one never touches the path.
    WriteWholeFile(path, out.bytes.data(), out.bytes.size());
}
