#include "tools/parallel_render.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "audio/sample_conversion.h"
#include "tools/module_player.h"
#include "tools/tool_common.h"

namespace {

// Samples a thread converts for one segment: large enough that hand-overs
// are rare (and as large as the pieces render writes), small enough that a
// ring stays in the cache of the CPU that fills it.
constexpr int64_t segmentBytes = 256 * 1024;

// Plays until the block in which the song ends its pass; the same blocks as
// counting the pass on a probe first.
void MixPass(const std::string& path, OfflineDriver& driver, const WantsBlock& wants,
             const TakeBlock& take) {
    Sequencer& song = *driver.sequencer.load();
    PassWatch watch(song);
    const int64_t limit = PassWatch::TickLimit(song);
    int64_t tick = 0;
    bool ended = false;
    const auto afterTick = [&] { ended = ended || (++tick <= limit && watch.Ended(song)); };
    for (int64_t b = 0; !ended; ++b) {
        const bool mixed = wants(b);
        if (mixed) {
            driver.RenderBlock(afterTick);
        } else {
            driver.AdvanceBlock(afterTick);
        }
        if (!ended && tick >= limit) ThrowNoPassEnd(path);
        if (mixed) take(driver.MixBlock());
    }
}

int32_t AvailableCpus() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
}

// A thread waiting for another that is busy on its own CPU polls: the other
// hands over soon, and waking a blocked thread costs about a tenth of a
// millisecond. After that long it blocks, so that a stalled writer or fewer
// CPUs than threads do not burn the machine.
template <class T, class Ready>
T Await(const std::atomic<T>& value, Ready ready) {
    using Clock = std::chrono::steady_clock;
    constexpr auto pollFor = std::chrono::microseconds(200);
    T seen = value.load(std::memory_order_acquire);
    if (ready(seen)) return seen;
    const auto until = Clock::now() + pollFor;
    for (int32_t polls = 1; !ready(seen); ++polls) {
        if (polls % 64 != 0 || Clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        } else {
            value.wait(seen, std::memory_order_acquire);
        }
        seen = value.load(std::memory_order_acquire);
    }
    return seen;
}

template <class T>
void Publish(std::atomic<T>& value, T now) {
    value.store(now, std::memory_order_release);
    value.notify_all();
}

// Thrown inside a thread told to stop while it waits for a slot.
struct Stopped {};

}  // namespace

void ThrowNoPassEnd(const std::string& path) {
    throw ToolError(path +
                    ": the song does not come back within an hour; give --seconds or --blocks");
}

void OpenDriver(OfflineDriver& driver, const MixerOptions& mix, Sequencer& song) {
    if (!driver.OpenMixer(mix.rate, 16, renderFramesPerBlock, mix.gain)) {
        throw ToolError("the mixer refuses rate " + std::to_string(mix.rate) + " or gain " +
                        std::to_string(mix.gain));
    }
    driver.SetIntParam(InterpolateParam, mix.interpolate ? 1 : 0);
    driver.PlayModule(&song);
}

void MixBlocks(const RenderJob& job, OfflineDriver& driver, const WantsBlock& wants,
               const TakeBlock& take) {
    if (job.blocks == 0) return MixPass(job.path, driver, wants, take);
    for (int64_t b = 0; b < job.blocks; ++b) {
        if (wants(b)) {
            driver.RenderBlock();
            take(driver.MixBlock());
        } else {
            driver.AdvanceBlock([] {});
        }
    }
}

SegmentMix::SegmentMix(const RenderJob& job, int32_t blockEntries)
    : job_(job),
      blockEntries_(blockEntries),
      segmentBlocks_(std::max<int64_t>(1, segmentBytes / (int64_t{blockEntries} * 2))) {
    const int32_t wanted = std::min(maxThreads, AvailableCpus());
    if (wanted < 2) return;
    // A short render is still shared by every thread.
    if (job.blocks > 0)
        segmentBlocks_ = std::min(segmentBlocks_, (job.blocks + wanted - 1) / wanted);
    int32_t made = 0;
    try {
        for (; made < wanted; ++made) {
            std::copy_n(mixPositions, 4, rings_[made].positions);
            rings_[made].thread = std::thread(&SegmentMix::Run, this, std::ref(rings_[made]), made);
        }
    } catch (const std::system_error&) {
        if (made < 2) {
            Stop();
            return;
        }
    }
    threads_ = made;
    Publish(go_, true);
}

SegmentMix::~SegmentMix() { Stop(); }

void SegmentMix::Stop() {
    stopping_.store(true, std::memory_order_release);
    Publish(go_, true);
    Publish(released_, std::numeric_limits<int64_t>::max());
    for (Ring& ring : rings_) {
        if (ring.thread.joinable()) ring.thread.join();
    }
}

void SegmentMix::Run(Ring& ring, int32_t index) {
    try {
        Mix(ring, index);
    } catch (const Stopped&) {
    } catch (...) {
        ring.error = std::current_exception();
    }
    Publish(ring.published, ring.published.load(std::memory_order_relaxed) | 1);
}

void SegmentMix::Mix(Ring& ring, int32_t index) {
    const auto song = LoadSequencer(job_.bytes, job_.path, job_.bank);
    StartSubsong(*song, job_.mix.subsong);
    OfflineDriver driver;
    OpenDriver(driver, job_.mix, *song);
    driver.readPositions = ring.positions;
    for (Slot& slot : ring.slots)
        slot.samples.resize(static_cast<size_t>(segmentBlocks_ * blockEntries_ * 2));
    Await(go_, [](bool go) { return go; });
    if (stopping_.load(std::memory_order_acquire)) return;

    const int32_t threads = threads_;
    int64_t done = 0;  // this thread's segments
    Slot* slot = nullptr;
    const auto wants = [&](int64_t block) {
        const int64_t segment = block / segmentBlocks_;
        if (segment % threads != index) return false;
        if (block % segmentBlocks_ == 0) {
            // The slot is free once this thread's segment ringSlots before is.
            const int64_t previous = (done - ringSlots) * threads + index;
            Await(released_, [&](int64_t released) { return released > previous; });
            if (stopping_.load(std::memory_order_acquire)) throw Stopped{};
            slot = &ring.slots[static_cast<size_t>(done % ringSlots)];
            slot->bytes = 0;
            slot->blocks = 0;
            slot->clipped = 0;
        }
        return true;
    };
    const auto take = [&](std::span<const int32_t> block) {
        const Converted16 converted =
            ConvertTo16(block, std::span(slot->samples).subspan(slot->bytes));
        slot->bytes += converted.samples * 2;
        slot->clipped += static_cast<int64_t>(converted.clipped);
        if (++slot->blocks == segmentBlocks_) Publish(ring.published, ++done << 1);
    };
    MixBlocks(job_, driver, wants, take);
    if (slot != nullptr && slot->blocks < segmentBlocks_) ++done;  // the last, cut short
    ring.published.store(done << 1, std::memory_order_relaxed);
}

ConvertedBlocks SegmentMix::Next() {
    // The segment returned last has been used.
    Publish(released_, segment_);
    Ring& ring = rings_[static_cast<size_t>(segment_ % threads_)];
    const int64_t turn = segment_ / threads_;
    const int64_t published = Await(ring.published, [&](int64_t published) {
        return (published >> 1) > turn || (published & 1) != 0;
    });
    if ((published & 1) != 0 && ring.error) std::rethrow_exception(ring.error);
    if ((published >> 1) <= turn) {
        EndRun();
        return {};
    }
    const Slot& slot = ring.slots[static_cast<size_t>(turn % ringSlots)];
    ++segment_;
    return {std::span(slot.samples).first(slot.bytes), slot.blocks, slot.clipped};
}

void SegmentMix::EndRun() {
    for (int32_t t = 0; t < threads_; ++t) {
        Ring& ring = rings_[t];
        Await(ring.published, [](int64_t published) { return (published & 1) != 0; });
        if (ring.error) std::rethrow_exception(ring.error);
    }
    std::copy_n(rings_[0].positions, 4, mixPositions);
}
