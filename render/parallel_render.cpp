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
             const TakeBlock& take, const AfterTick& afterTick) {
    Sequencer& song = *driver.sequencer.load();
    PassWatch watch(song, job.mix.position >= 0);
    const int64_t limit = PassWatch::TickLimit(song);
    int64_t tick = 0;
    bool ended = false;
    const auto watchTick = [&] {
        ended = ended || (++tick <= limit && watch.Ended(song));
        afterTick();
    };
    for (int64_t b = 0; !ended; ++b) {
        const bool mixed = wants(b);
        if (mixed) {
            driver.RenderBlock(watchTick);
        } else {
            driver.AdvanceBlock(watchTick);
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

void OpenMixerWith(OfflineDriver& driver, const MixerOptions& mix) {
    if (!driver.OpenMixer(mix.rate, 16, renderFramesPerBlock, mix.gain)) {
        throw QuarnError("the mixer refuses rate " + std::to_string(mix.rate) + " or gain " +
                         std::to_string(mix.gain));
    }
    driver.SetIntParam(InterpolateParam, mix.interpolate ? 1 : 0);
}

void OpenDriver(OfflineDriver& driver, const MixerOptions& mix, Sequencer& song) {
    OpenMixerWith(driver, mix);
    driver.PlayModule(&song);
}

void MixBlocks(const RenderJob& job, OfflineDriver& driver, const WantsBlock& wants,
               const TakeBlock& take, const AfterTick& afterTick) {
    if (job.blocks == 0) return MixPass(job, driver, wants, take, afterTick);
    for (int64_t b = 0; b < job.blocks; ++b) {
        if (wants(b)) {
            driver.RenderBlock(afterTick);
            take(driver.MixBlock());
        } else {
            driver.AdvanceBlock(afterTick);
        }
    }
}

SegmentMix::SegmentMix(const RenderJob& job, int32_t blockEntries)
    : job_(job),
      blockEntries_(blockEntries),
      segmentBlocks_(std::max<int64_t>(1, segmentBytes / (int64_t{blockEntries} * 2))) {
    const int32_t cpus = platform::UsableCpus();
    if (cpus < 2) return;
    mixers_ = std::min(maxMixers, cpus);
    // A short render is still shared by every mixer.
    if (job.blocks > 0)
        segmentBlocks_ = std::min(segmentBlocks_, (job.blocks + mixers_ - 1) / mixers_);
    // Left uninitialised: a mixer backs the pages of a slot it fills first.
    const auto slotBytes = static_cast<size_t>(segmentBlocks_ * blockEntries_ * 2);
    slots_ = std::vector<Slot>(static_cast<size_t>(mixers_ * slotsPerMixer));
    recordings_.resize(recordingCount);
    samples_.reset(new uint8_t[slotBytes * slots_.size()]);
    for (size_t k = 0; k < slots_.size(); ++k)
        slots_[k].samples = std::span(samples_.get() + k * slotBytes, slotBytes);
    std::copy_n(mixPositions, 4, startPositions_.begin());
    threads_.reserve(static_cast<size_t>(mixers_) + 1);
    try {
        threads_.emplace_back(&SegmentMix::Run, this, &SegmentMix::Play);
        while (threads_.size() <= size_t(mixers_))
            threads_.emplace_back(&SegmentMix::Run, this, &SegmentMix::MixSegments);
    } catch (const std::system_error&) {}
    if (threads_.size() < 2) {
        Stop();
        threads_.clear();
    }
}

SegmentMix::~SegmentMix() { Stop(); }

void SegmentMix::NotifyAll() {
    segmentReleased_.Notify();
    segmentRecorded_.Notify();
    segmentMixed_.Notify();
}

void SegmentMix::Stop() {
    stopping_.store(true, std::memory_order_release);
    NotifyAll();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void SegmentMix::Run(void (SegmentMix::*work)()) {
    try {
        (this->*work)();
    } catch (const Stopped&) {
    } catch (...) {
        Fail(std::current_exception());
    }
}

SegmentMix::Slot& SegmentMix::SlotOf(int64_t segment) {
    return slots_[static_cast<size_t>(segment) % slots_.size()];
}

SegmentMix::Recording& SegmentMix::RecordingOf(int64_t segment) {
    return recordings_[static_cast<size_t>(segment) % recordings_.size()];
}

// The player: every tick of the song, without mixing, each segment recorded
// once Next() is done with the segment recorded in its place before.
void SegmentMix::Play() {
    const auto song = LoadSequencer(job_.bytes, job_.path);
    StartPlaying(*song, job_.mix);
    OfflineDriver driver;
    OpenDriver(driver, job_.mix, *song);
    int32_t positions[4];
    std::copy_n(startPositions_.begin(), 4, positions);
    driver.readPositions = positions;
    // One allocation for the ticks of every recording, its pages backed as
    // they are first written: vectors grown tick by tick took the player
    // half as long again as its playing in a fresh process.
    const auto segmentTicks = static_cast<size_t>(
        segmentBlocks_ * std::max(song->module.tickMultiplier, 0) * renderFramesPerBlock);
    ticks_ = std::make_unique_for_overwrite<RecordedTick[]>(segmentTicks * recordings_.size());
    for (size_t k = 0; k < recordings_.size(); ++k)
        recordings_[k].ticks = &ticks_[k * segmentTicks];

    int64_t blocks = 0;
    int64_t segment = -1;            // the segment recorded
    Recording* recording = nullptr;  // its recording, until complete
    // Waiting mixers are woken once a batch of segments (one for each mixer)
    // is recorded, and before the player waits itself: a wake-up costs the
    // player about as much as recording a segment.
    const auto wakeMixers = [&] {
        if (recordingWaiters_.load() > 0) segmentRecorded_.Notify();
    };
    const auto publish = [&] {
        // Sequentially consistent with recordingWaiters_: either the player
        // sees a mixer waiting, or the mixer sees the segment recorded.
        recorded_.store(segment + 1);
        if ((segment + 1) % mixers_ == 0) wakeMixers();
    };
    const auto startSegment = [&] {
        ++segment;
        const int64_t before = segment - static_cast<int64_t>(recordings_.size());
        if (released_.load(std::memory_order_acquire) <= before) {
            wakeMixers();
            if (!playerWaited_.exchange(true)) segmentMixed_.Notify();
        }
        segmentReleased_.Wait(
            [&] { return released_.load(std::memory_order_acquire) > before || Stopping(); });
        if (Stopping()) throw Stopped{};
        recording = &RecordingOf(segment);
        recording->tickCount = 0;
        recording->copies.clear();
        std::copy_n(positions, 4, recording->positions.begin());
        recording->blocks = 0;
        recording->samplesPerTick = driver.SamplesPerTick(*song);
    };
    RecordedLoop loops[4];    // each channel's loop as last recorded
    uint32_t writes[4] = {};  // and its count of loop writes then
    bool fresh = true;        // a segment's first tick records every loop
    const auto wants = [&](int64_t block) {
        blocks = block + 1;
        if (block % segmentBlocks_ == 0) {
            if (recording != nullptr) publish();
            startSegment();
            fresh = true;
        }
        ++recording->blocks;
        return false;
    };
    const auto afterTick = [&] {
        RecordedTick& tick = recording->ticks[recording->tickCount++];
        for (size_t c = 0; c < tick.size(); ++c) {
            const Channel& channel = song->channels[c];
            if (fresh || channel.loopWrites != writes[c]) {
                loops[c] = Record(channel, *song->waveBank, *recording);
                writes[c] = channel.loopWrites;
            }
            tick[c] = {channel.outVolume, channel.outPeriod, loops[c]};
        }
        fresh = false;
    };
    MixBlocks(job_, driver, wants, {}, afterTick);
    if (recording != nullptr) publish();
    End(blocks, positions);
}

// Where a mixer finds the channel's loop: the samples in the bank it was
// filled from, or else one period of it copied (all of it when it is no fill
// of a source: zeros after a reset, or a square since rewritten).
SegmentMix::RecordedLoop SegmentMix::Record(const Channel& channel, const WaveBank& bank,
                                            Recording& recording) {
    const int8_t* source = channel.loopSource;
    const int32_t length = source != nullptr ? channel.loopLength : waveBufferLength;
    const std::less_equal<const int8_t*> atOrBefore;
    if (source != nullptr && atOrBefore(bank.samples, source) &&
        atOrBefore(source + length, bank.samples + waveBankSize))
        return {source, 0, length};
    const auto at = static_cast<uint32_t>(recording.copies.size());
    recording.copies.insert(recording.copies.end(), channel.waveBuffer,
                            channel.waveBuffer + length);
    return {nullptr, at, length};
}

// A mixer: the next segment nobody has taken, once it is recorded, until
// the song has ended before it.
void SegmentMix::MixSegments() {
    OfflineDriver driver;
    OpenMixerWith(driver, job_.mix);
    for (;;) {
        const int64_t segment = claimed_.fetch_add(1, std::memory_order_relaxed);
        const auto recorded = [&](int64_t s) {
            return recorded_.load(std::memory_order_acquire) > s || EndsBefore(s) || Stopping();
        };
        if (!recorded(segment)) {
            // Back once the player is a batch ahead, so that the mixers do
            // not wait again at once.
            recordingWaiters_.fetch_add(1);
            segmentRecorded_.Wait([&] { return recorded(segment + mixers_ - 1); });
            recordingWaiters_.fetch_sub(1, std::memory_order_relaxed);
        }
        if (Stopping() || recorded_.load(std::memory_order_acquire) <= segment) return;
        // Its slot is free once Next() is done with the segment there before.
        const int64_t before = segment - static_cast<int64_t>(slots_.size());
        segmentReleased_.Wait(
            [&] { return released_.load(std::memory_order_acquire) > before || Stopping(); });
        if (Stopping()) return;
        MixSegment(driver, RecordingOf(segment), SlotOf(segment), segment);
    }
}

void SegmentMix::MixSegment(OfflineDriver& driver, const Recording& recording, Slot& slot,
                            int64_t segment) {
    int32_t positions[4];
    std::copy_n(recording.positions.begin(), 4, positions);
    driver.readPositions = positions;
    // The first lap of the ring backs each slot's pages at once.
    if (segment < static_cast<int64_t>(slots_.size()))
        platform::BackPages(slot.samples.data(), slot.samples.size());
    slot.bytes = 0;
    slot.clipped = 0;
    // Each channel's loop, filled from the recording when it changes and
    // is heard.
    int8_t loops[4][waveBufferLength + 1];
    RecordedLoop filled[4] = {};
    const auto ticksPerBlock =
        static_cast<int32_t>(recording.tickCount / static_cast<size_t>(recording.blocks));
    TickOutputs outputs;
    const auto outputsOf = [&](const RecordedTick& tick) -> const TickOutputs& {
        for (size_t c = 0; c < outputs.size(); ++c) {
            const RecordedChannel& channel = tick[c];
            const bool heard = channel.volume != 0 && channel.period != 0;
            if (heard && channel.loop != filled[c]) {
                const RecordedLoop& loop = channel.loop;
                FillWaveLoop(loops[c],
                             loop.bankWave != nullptr ? loop.bankWave
                                                      : recording.copies.data() + loop.copyAt,
                             loop.length);
                filled[c] = loop;
            }
            outputs[c] = {channel.volume, channel.period, loops[c]};
        }
        return outputs;
    };
    for (int64_t b = 0; b < recording.blocks; ++b) {
        const RecordedTick* block = recording.ticks + b * ticksPerBlock;
        driver.RenderRecordedBlock(
            ticksPerBlock, recording.samplesPerTick,
            [&](int32_t t) -> const TickOutputs& { return outputsOf(block[t]); });
        const Converted16 converted =
            ConvertTo16(driver.MixBlock(), slot.samples.subspan(slot.bytes));
        slot.bytes += converted.samples * 2;
        slot.clipped += static_cast<int64_t>(converted.clipped);
    }
    slot.blocks = recording.blocks;
    // Sequentially consistent with awaited_ in AwaitSegments: either this
    // thread sees its segment awaited, or the waiter sees it complete.
    slot.segment.store(segment);
    if (awaited_.load() == segment) segmentMixed_.Notify();
}

void SegmentMix::Fail(std::exception_ptr error) {
    {
        const std::lock_guard lock(ending_);
        if (!error_) error_ = error;
        failed_.store(true, std::memory_order_release);
    }
    NotifyAll();
}

void SegmentMix::End(int64_t blocks, const int32_t (&positions)[4]) {
    {
        const std::lock_guard lock(ending_);
        std::copy_n(positions, 4, endPositions_);
        blocks_ = blocks;
        segments_.store((blocks + segmentBlocks_ - 1) / segmentBlocks_, std::memory_order_release);
    }
    NotifyAll();
}

std::optional<int64_t> SegmentMix::PassBlocks() {
    if (!Started() || job_.blocks > 0) return std::nullopt;
    segmentMixed_.Wait([&] {
        return segments_.load(std::memory_order_acquire) >= 0 ||
               playerWaited_.load(std::memory_order_acquire) ||
               failed_.load(std::memory_order_acquire);
    });
    if (failed_.load(std::memory_order_acquire)) std::rethrow_exception(error_);
    if (segments_.load(std::memory_order_acquire) < 0) return std::nullopt;
    return blocks_;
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
        segmentMixed_.Wait([&] {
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
    segmentReleased_.Notify();
    AwaitSegments();
    if (failed_.load(std::memory_order_acquire)) std::rethrow_exception(error_);
    Slot& slot = SlotOf(segment_);
    if (!Complete(segment_)) {
        // Threads still on their way to the end need not get there.
        stopping_.store(true, std::memory_order_release);
        NotifyAll();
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
