// 16-bit mono PCM WAV, streamed: the header is written first for the length
// the caller expects and put right at the end if the length came out
// different (files only; stdout gets the expected length).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "io/atomic_file.h"

class WavWriter {
  public:
    // A WAV file counts its data bytes in 32 bits.
    static constexpr uint64_t maxSamples = (0xFFFFFFFFull - 36) / 2;

    WavWriter(const std::string& path, uint32_t sampleRate, uint64_t expectedSamples);
    void Write(std::span<const int16_t> samples);
    void Write(std::span<const uint8_t> littleEndianSamples);
    uint64_t Written() const { return written_; }
    void Finish();  // QuarnError "cannot write PATH: REASON"

  private:
    AtomicFile file_;
    uint32_t sampleRate_;
    uint64_t expected_;
    uint64_t written_ = 0;
};
