/*
 * Builds a 44-byte header and streams the samples after it through an AtomicFile. The constructor
 * writes the header, both Write overloads append and count samples, and Finish compares that count
 * with the expected one before committing, so it comes last.
 */
#include "encode/wav_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

using Header = std::array<uint8_t, 44>;

// Least significant byte first, whatever the host's order: 44100 in 4 bytes becomes 44 AC 00 00.
void Put(Header& h, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) h[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Tag(Header& h, size_t at, const char* text) { std::memcpy(h.data() + at, text, 4); }

Header WavHeader(uint32_t rate, uint64_t samples) {
    // Capped before doubling, so that 36 + dataBytes below still fits 32 bits: at most 4294967258
    // + 36 = 4294967294.
    const auto dataBytes = static_cast<uint32_t>(std::min(samples, WavWriter::maxSamples) * 2);
    Header h{};
    Tag(h, 0, "RIFF");
    Put(h, 4, 36 + dataBytes, 4);
    Tag(h, 8, "WAVE");
    Tag(h, 12, "fmt ");
    Put(h, 16, 16, 4);
    Put(h, 20, 1, 2);  // PCM
    Put(h, 22, 1, 2);  // mono
    Put(h, 24, rate, 4);
    Put(h, 28, rate * 2, 4);  // bytes per second
    Put(h, 32, 2, 2);         // bytes per frame
    Put(h, 34, 16, 2);
    Tag(h, 36, "data");
    Put(h, 40, dataBytes, 4);
    return h;
}

}  // namespace

WavWriter::WavWriter(const std::string& path, uint32_t sampleRate, uint64_t expectedSamples)
    : file_(path), sampleRate_(sampleRate), expected_(expectedSamples) {
    const auto header = WavHeader(sampleRate_, expected_);
    file_.Write(header.data(), header.size());
}

void WavWriter::Write(std::span<const int16_t> samples) {
    static_assert(std::endian::native == std::endian::little, "samples are written as stored");
    file_.Write(samples.data(), samples.size_bytes());
    written_ += samples.size();
}

void WavWriter::Write(std::span<const uint8_t> littleEndianSamples) {
    file_.Write(littleEndianSamples.data(), littleEndianSamples.size());
    written_ += littleEndianSamples.size() / 2;
}

void WavWriter::Finish() {
    if (written_ != expected_) {
        const auto header = WavHeader(sampleRate_, written_);
        // The header's size is fixed, so rewriting it at offset 0 leaves the samples untouched.
        file_.Overwrite(0, header.data(), header.size());
    }
    file_.Commit();
}
