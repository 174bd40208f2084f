// Mixing a song for render: block by block on the calling thread, or on
// several threads that take turns at segments of blocks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio/offline_driver.h"
#include "music/sequencer.h"
#include "render/mix_settings.h"
#include "render/thread_signal.h"

constexpr int32_t renderFramesPerBlock = 2;  // as the intro opens its device

// What a render mixes: the module's bytes (`path` labels messages), the mixer
// settings and the length.
struct RenderJob {
    std::span<const uint8_t> bytes;
    std::string path;
    MixerOptions mix;
    int64_t blocks = 0;  // 0: up to the block in which the song ends its first pass
};

// QuarnError: a pass of the song at `path` longer than an hour.
[[noreturn]] void ThrowNoPassEnd(const std::string& path);

// Opens `driver` with the job's mixer settings and plays `song` on it;
// QuarnError when the mixer refuses them.
void OpenDriver(OfflineDriver& driver, const MixerOptions& mix, Sequencer& song);

// Whether block b (from 0) is mixed, and what takes a mixed block's entries.
using WantsBlock = std::function<bool(int64_t)>;
using TakeBlock = std::function<void(std::span<const int32_t>)>;

// Plays the job's blocks on `driver` (opened, its song started at the
// sub-song), mixing those `wants` asks for into `take` and passing over the
// others (AdvanceBlock). QuarnError when a pass does not end within an hour.
void MixBlocks(const RenderJob& job, OfflineDriver& driver, const WantsBlock& wants,
               const TakeBlock& take);

// 16-bit samples of consecutive blocks, and how many of them were clipped.
struct ConvertedBlocks {
    std::span<const uint8_t> samples;
    int64_t blocks = 0;
    int64_t clipped = 0;
};

// The job's blocks mixed and converted on up to four threads, each with a
// sequencer and a driver (and read positions) of its own playing the whole
// song: the replayer is deterministic, so every thread takes the same ticks.
// A segment of blocks is mixed by the first thread to reach it, the others
// pass over it, so the samples are MixBlocks' bit for bit and a thread that
// starts late or runs slowly holds up no other. The segments go into a small
// ring, so memory stays bounded however long the song.
class SegmentMix {
  public:
    // Starts the threads, unless only one CPU is available or no two
    // threads can be made: then Started() is false. Until the last segment
    // the threads move only read positions of their own.
    SegmentMix(const RenderJob& job, int32_t blockEntries);
    ~SegmentMix();
    SegmentMix(const SegmentMix&) = delete;
    SegmentMix& operator=(const SegmentMix&) = delete;

    bool Started() const { return threads_.size() >= 2; }
    // The next segment, with those after it that are complete already and
    // lie next to it in memory; empty after the last; valid until the next
    // call. Rethrows the error that stopped a thread. After the last segment
    // the process-wide read positions are where mixing on one thread leaves
    // them.
    ConvertedBlocks Next();

  private:
    static constexpr int32_t maxThreads = 4;
    static constexpr int64_t slotsPerThread = 8;
    struct alignas(64) Slot {
        std::span<uint8_t> samples;  // in samples_
        size_t bytes = 0;
        int64_t blocks = 0;
        int64_t clipped = 0;
        std::atomic<int64_t> segment{-1};  // the segment held, once complete
    };

    void Run();
    void Mix();
    bool Complete(int64_t segment) const;
    bool EndsBefore(int64_t segment) const;
    void AwaitSegments();
    void JoinCompleteSegments(ConvertedBlocks& run);
    // Stores the first error, or the song's end and the read positions there.
    void Fail(std::exception_ptr error);
    void End(int64_t segments, const int32_t (&positions)[4]);
    bool Stopping() const;
    void Stop();

    RenderJob job_;
    int32_t blockEntries_;
    int64_t segmentBlocks_;
    std::unique_ptr<uint8_t[]> samples_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::array<int32_t, 4> startPositions_{};
    int64_t segment_ = 0;  // the segment Next() returns next

    // Shared with the threads.
    alignas(64) std::atomic<int64_t> claimed_{0};   // segments some thread has taken
    alignas(64) std::atomic<int64_t> released_{0};  // segments Next() is done with
    alignas(64) std::atomic<int64_t> awaited_{-1};  // the segment Next() sleeps for
    // Notified after every change of the atomics here, but a segment's
    // completion only when it is awaited.
    Signal signal_;
    std::atomic<int64_t> segments_{-1};  // the song's, once a thread has ended
    std::atomic<bool> failed_{false};
    std::atomic<bool> stopping_{false};
    std::mutex ending_;             // held to set the two below
    std::exception_ptr error_;      // the first, set before failed_
    int32_t endPositions_[4] = {};  // set before segments_
};
