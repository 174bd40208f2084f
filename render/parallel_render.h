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
#include <optional>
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

// Opens `driver`'s mixer with the job's mixer settings; QuarnError when the
// mixer refuses them.
void OpenMixerWith(OfflineDriver& driver, const MixerOptions& mix);
// OpenMixerWith, then plays `song` on the driver.
void OpenDriver(OfflineDriver& driver, const MixerOptions& mix, Sequencer& song);

// Whether block b (from 0) is mixed, what takes a mixed block's entries, and
// what follows each tick.
using WantsBlock = std::function<bool(int64_t)>;
using TakeBlock = std::function<void(std::span<const int32_t>)>;
using AfterTick = std::function<void()>;

// Plays the job's blocks on `driver` (opened, its song started at the
// sub-song), mixing those `wants` asks for into `take` and passing over the
// others (AdvanceBlock), with afterTick() after every tick. QuarnError when
// a pass does not end within an hour.
void MixBlocks(
    const RenderJob& job, OfflineDriver& driver, const WantsBlock& wants, const TakeBlock& take,
    const AfterTick& afterTick = [] {});

// 16-bit samples of consecutive blocks, and how many of them were clipped.
struct ConvertedBlocks {
    std::span<const uint8_t> samples;
    int64_t blocks = 0;
    int64_t clipped = 0;
};

// The job's blocks mixed and converted on several threads. One, the player,
// plays the song without mixing it and records, segment by segment, the
// read positions where the segment starts and what the mixer reads after
// every tick (each channel's volume, period and wave loop); up to four
// mixers each take the next recorded segment and mix it from there. So the
// samples are MixBlocks' bit for bit, the song is played once instead of
// once a thread (the song to /dev/null on five CPUs, by perf stat: 6.5 ms
// instead of 7.3, 14.7 ms of CPU instead of 17.3), and a mixer that starts
// late or runs slowly holds up no other. Recordings and segments go through
// small rings, so memory stays bounded however long the song.
class SegmentMix {
  public:
    // Starts the threads, unless only one CPU is available or the player and
    // a mixer cannot be made: then Started() is false. Until the last
    // segment the threads move only read positions of their own.
    SegmentMix(const RenderJob& job, int32_t blockEntries);
    ~SegmentMix();
    SegmentMix(const SegmentMix&) = delete;
    SegmentMix& operator=(const SegmentMix&) = delete;

    bool Started() const { return threads_.size() >= 2; }
    // The blocks of a pass of the song (a job without a length), once the
    // player has got to its end without waiting for Next(), so that no probe
    // need play the song again to count them (5 to 8 % of a render on two
    // or three CPUs); nothing when it had to wait first or Started() is
    // false. Rethrows the error that stopped a thread.
    std::optional<int64_t> PassBlocks();
    // The next segment, with those after it that are complete already and
    // lie next to it in memory; empty after the last; valid until the next
    // call. Rethrows the error that stopped a thread. After the last segment
    // the process-wide read positions are where mixing on one thread leaves
    // them.
    ConvertedBlocks Next();

  private:
    static constexpr int32_t maxMixers = 4;
    static constexpr int64_t slotsPerMixer = 8;
    // Recordings are small (some 3.5 KiB for a segment of 44100 Hz): the
    // player, faster than the mixers, records on while they fill the slots
    // and the caller empties them, through 3 minutes of such a song before
    // it waits for the caller.
    static constexpr size_t recordingCount = 256;
    // A channel's wave loop as recorded: what FillWaveLoop makes of `length`
    // samples at `bankWave` in the wave bank (which never changes), or else
    // at `copyAt` in the recording's copies.
    struct RecordedLoop {
        const int8_t* bankWave;
        uint32_t copyAt;
        int32_t length;
        bool operator==(const RecordedLoop&) const = default;
    };
    struct RecordedChannel {
        int32_t volume;
        int32_t period;
        RecordedLoop loop;
    };
    using RecordedTick = std::array<RecordedChannel, 4>;
    // A segment as the player recorded it.
    struct Recording {
        RecordedTick* ticks = nullptr;  // in ticks_
        size_t tickCount = 0;
        std::vector<int8_t> copies;
        std::array<int32_t, 4> positions{};  // the read positions where it starts
        int64_t blocks = 0;
        int32_t samplesPerTick = 0;
    };
    // A segment mixed.
    struct alignas(64) Slot {
        std::span<uint8_t> samples;  // in samples_
        size_t bytes = 0;
        int64_t blocks = 0;
        int64_t clipped = 0;
        std::atomic<int64_t> segment{-1};  // the segment held, once complete
    };

    void Run(void (SegmentMix::*work)());
    void Play();
    static RecordedLoop Record(const Channel& channel, const WaveBank& bank, Recording& recording);
    void MixSegments();
    void MixSegment(OfflineDriver& driver, const Recording& recording, Slot& slot, int64_t segment);
    Slot& SlotOf(int64_t segment);
    Recording& RecordingOf(int64_t segment);
    bool Complete(int64_t segment) const;
    bool EndsBefore(int64_t segment) const;
    void AwaitSegments();
    void JoinCompleteSegments(ConvertedBlocks& run);
    // Stores the first error, or the song's end and the read positions there.
    void Fail(std::exception_ptr error);
    void End(int64_t blocks, const int32_t (&positions)[4]);
    bool Stopping() const;
    void NotifyAll();
    void Stop();

    RenderJob job_;
    int32_t blockEntries_;
    int64_t segmentBlocks_;
    int32_t mixers_ = 0;  // as many as the CPUs, up to maxMixers
    std::unique_ptr<uint8_t[]> samples_;
    std::vector<Slot> slots_;
    std::vector<Recording> recordings_;
    std::unique_ptr<RecordedTick[]> ticks_;  // every recording's, made by the player
    std::vector<std::thread> threads_;       // the player, then the mixers
    std::array<int32_t, 4> startPositions_{};
    int64_t segment_ = 0;  // the segment Next() returns next

    // Shared with the threads.
    alignas(64) std::atomic<int64_t> recorded_{0};          // segments the player has recorded
    alignas(64) std::atomic<int64_t> claimed_{0};           // segments some mixer has taken
    alignas(64) std::atomic<int64_t> released_{0};          // segments Next() is done with
    alignas(64) std::atomic<int64_t> awaited_{-1};          // the segment Next() sleeps for
    alignas(64) std::atomic<int32_t> recordingWaiters_{0};  // mixers waiting for recordings
    // Three signals, so that a notification wakes only those it concerns:
    // the player and the mixers wait for Next() to release segments (the
    // player for a recording, a mixer for a slot), mixers for recordings,
    // Next() for a mixed segment (notified only when awaited). An error, the
    // end or a stop notifies all three.
    Signal segmentReleased_;
    Signal segmentRecorded_;
    Signal segmentMixed_;
    std::atomic<int64_t> segments_{-1};      // the song's, once the player has ended
    std::atomic<bool> playerWaited_{false};  // for Next(), before the end
    std::atomic<bool> failed_{false};
    std::atomic<bool> stopping_{false};
    std::mutex ending_;             // held to set the two below
    std::exception_ptr error_;      // the first, set before failed_
    int32_t endPositions_[4] = {};  // set before segments_
    int64_t blocks_ = 0;            // the song's, set before segments_
};
