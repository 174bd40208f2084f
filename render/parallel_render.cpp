#include "render/parallel_render.h"

#include <algorithm>
#include <system_error>

#include "audio/sample_conversion.h"
#include "platform/memory_pages.h"
#include "platform/polling.h"
#include "render/module_player.h"
#include "io/error.h"

namespace {

// Samples a thread converts for one segment: large enough that hand-overs
// are rare, small enough that a slot stays in the cache of the CPU that
// fills it until the main thread writes it.
constexpr int64_t segmentBytes = 64 * 1024;

// Plays until the block in which the song ends its pass; the same blocks as
// counting the pass on a probe first.
void MixPass(const RenderJob& job, OfflineDriver& driver, const WantsBlock& wants,
             const TakeBlock& take) {
    Sequencer& song = *driver.sequencer.load();
    PassWatch watch(song, job.mix.position >= 0);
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
        if (!ended && tick >= limit) ThrowNoPassEnd(job.path);
        if (mixed) take(driver.MixBlock());
    }
}

// Thrown inside a thread told to stop while it waits for a slot.
struct Stopped {};

}  // namespace

void ThrowNoPassEnd(const std::string& path) {
    throw QuarnError(path +
                     ": the song does not come back within an hour; give --seconds or --blocks");
}

void OpenDriver(OfflineDriver& driver, const MixerOptions& mix, Sequencer& song) {
    if (!driver.OpenMixer(mix.rate, 16, renderFramesPerBlock, mix.gain)) {
        throw QuarnError("the mixer refuses rate " + std::to_string(mix.rate) + " or gain " +
                         std::to_string(mix.gain));
    }
    driver.SetIntParam(InterpolateParam, mix.interpolate ? 1 : 0);
    driver.PlayModule(&song);
}

void MixBlocks(const RenderJob& job, OfflineDriver& driver, const WantsBlock& wants,
               const TakeBlock& take) {
    if (job.blocks == 0) return MixPass(job, driver, wants, take);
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
    const int32_t wanted = std::min(maxThreads, platform::UsableCpus());
    if (wanted < 2) return;
    // A short render is still shared by every thread.
    if (job.blocks > 0)
        segmentBlocks_ = std::min(segmentBlocks_, (job.blocks + wanted - 1) / wanted);
    // Left uninitialised: a thread backs the pages of a slot it fills first.
    const auto slotBytes = static_cast<size_t>(segmentBlocks_ * blockEntries_ * 2);
    slots_ = std::vector<Slot>(static_cast<size_t>(wanted * slotsPerThread));
    samples_.reset(new uint8_t[slotBytes * slots_.size()]);
    for (size_t k = 0; k < slots_.size(); ++k)
        slots_[k].samples = std::span(samples_.get() + k * slotBytes, slotBytes);
    std::copy_n(mixPositions, 4, startPositions_.begin());
    threads_.reserve(wanted);
    try {
        while (threads_.size() < size_t(wanted)) threads_.emplace_back(&SegmentMix::Run, this);
    } catch (const std::system_error&) {}
    if (threads_.size() < 2) {
        Stop();
        threads_.clear();
        return;
    }
}

SegmentMix::~SegmentMix() { Stop(); }

void SegmentMix::Stop() {
    stopping_.store(true, std::memory_order_release);
    signal_.Notify();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void SegmentMix::Run() {
    try {
        Mix();
    } catch (const Stopped&) {
    } catch (...) {
        Fail(std::current_exception());
    }
}

void SegmentMix::Mix() {
    const auto song = LoadSequencer(job_.bytes, job_.path);
    StartPlaying(*song, job_.mix);
    OfflineDriver driver;
    OpenDriver(driver, job_.mix, *song);
    int32_t positions[4];
    std::copy_n(startPositions_.begin(), 4, positions);
    driver.readPositions = positions;

    int64_t blocks = 0;
    int64_t mine = -1;     // the segment this thread mixes
    Slot* slot = nullptr;  // its slot, until complete
    const auto wants = [&](int64_t block) {
        blocks = block + 1;
        const int64_t segment = block / segmentBlocks_;
        if (block % segmentBlocks_ != 0) return segment == mine;
        if (Stopping()) throw Stopped{};
        // Every thread comes here for every segment, so a segment not
        // claimed yet is this one. It is claimed only once its slot is free,
        // so that a thread put to sleep while it waits holds up no other.
        if (claimed_.load(std::memory_order_relaxed) != segment) return false;
        const int64_t before = segment - static_cast<int64_t>(slots_.size());
        signal_.Wait(
            [&] { return released_.load(std::memory_order_acquire) > before || Stopping(); });
        if (Stopping()) throw Stopped{};
        int64_t unclaimed = segment;
        if (!claimed_.compare_exchange_strong(unclaimed, segment + 1)) return false;
        mine = segment;
        slot = &slots_[static_cast<size_t>(segment) % slots_.size()];
        // The first lap of the ring backs each slot's pages at once.
        if (segment < static_cast<int64_t>(slots_.size()))
            platform::BackPages(slot->samples.data(), slot->samples.size());
        slot->bytes = 0;
        slot->blocks = 0;
        slot->clipped = 0;
        return true;
    };
    const auto publish = [&] {
        // Sequentially consistent with awaited_ in AwaitSegments: either
        // this thread sees its segment awaited, or the waiter sees it
        // complete.
        slot->segment.store(mine);
        slot = nullptr;  // the caller's now, and perhaps soon another thread's
        if (awaited_.load() == mine) signal_.Notify();
    };
    const auto take = [&](std::span<const int32_t> block) {
        const Converted16 converted = ConvertTo16(block, slot->samples.subspan(slot->bytes));
        slot->bytes += converted.samples * 2;
        slot->clipped += static_cast<int64_t>(converted.clipped);
        if (++slot->blocks == segmentBlocks_) publish();
    };
    MixBlocks(job_, driver, wants, take);
    if (slot != nullptr) publish();  // the last, cut short
    End((blocks + segmentBlocks_ - 1) / segmentBlocks_, positions);
}

void SegmentMix::Fail(std::exception_ptr error) {
    {
        const std::lock_guard lock(ending_);
        if (!error_) error_ = error;
        failed_.store(true, std::memory_order_release);
    }
    signal_.Notify();
}

void SegmentMix::End(int64_t segments, const int32_t (&positions)[4]) {
    {
        const std::lock_guard lock(ending_);
        if (segments_.load(std::memory_order_relaxed) >= 0) return;
        std::copy_n(positions, 4, endPositions_);
        segments_.store(segments, std::memory_order_release);
    }
    signal_.Notify();
}

bool SegmentMix::Stopping() const { return stopping_.load(std::memory_order_acquire); }

bool SegmentMix::Complete(int64_t segment) const {
    return slots_[static_cast<size_t>(segment) % slots_.size()].segment.load() == segment;
}

bool SegmentMix::EndsBefore(int64_t segment) const {
    const int64_t segments = segments_.load(std::memory_order_acquire);
    return segments >= 0 && segments <= segment;
}

// Until the next segment is complete, the song has ended before it or a
// thread has failed, sleeping until the next half ring is complete: woken
// once a run instead of once a segment, the caller takes less CPU from the
// threads (on two CPUs a render takes 15 % less CPU time), and the threads
// go on in the other half meanwhile.
void SegmentMix::AwaitSegments() {
    const auto await = [&](int64_t segment) {
        awaited_.store(segment);
        signal_.Wait([&] {
            return Complete(segment) || failed_.load(std::memory_order_acquire) ||
                   EndsBefore(segment);
        });
    };
    // The last of the run first: the threads complete segments about in
    // order, so those before it are mostly complete by then.
    await(segment_ + int64_t(slots_.size()) / 2 - 1);
    await(segment_);
    awaited_.store(-1, std::memory_order_relaxed);
}

ConvertedBlocks SegmentMix::Next() {
    // The segment returned last has been used.
    released_.store(segment_, std::memory_order_release);
    signal_.Notify();
    AwaitSegments();
    if (failed_.load(std::memory_order_acquire)) std::rethrow_exception(error_);
    Slot& slot = slots_[static_cast<size_t>(segment_) % slots_.size()];
    if (!Complete(segment_)) {
        // Threads still on their way to the end need not get there.
        stopping_.store(true, std::memory_order_release);
        signal_.Notify();
        std::copy_n(endPositions_, 4, mixPositions);
        return {};
    }
    ++segment_;
    ConvertedBlocks run{slot.samples.first(slot.bytes), slot.blocks, slot.clipped};
    JoinCompleteSegments(run);
    return run;
}

// Segments complete already that follow the run in memory join it, up to
// half the ring (the threads go on in the other half), so that the file
// takes fewer, larger writes when the main thread falls behind.
void SegmentMix::JoinCompleteSegments(ConvertedBlocks& run) {
    const size_t limit = slots_.size() / 2;
    for (size_t joined = 1; joined < limit; ++joined) {
        const size_t index = static_cast<size_t>(segment_) % slots_.size();
        if (index == 0) return;  // the ring's end: not adjacent
        const Slot& last = slots_[index - 1];
        if (last.bytes != last.samples.size()) return;  // cut short: the song's end
        const Slot& next = slots_[index];
        if (next.segment.load(std::memory_order_acquire) != segment_) return;
        run.samples = std::span(run.samples.data(), run.samples.size() + next.bytes);
        run.blocks += next.blocks;
        run.clipped += next.clipped;
        ++segment_;
    }
}
