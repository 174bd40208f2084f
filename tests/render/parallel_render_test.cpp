// render's mixing on several threads against the same job on one.
#include "render/parallel_render.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/sample_conversion.h"
#include "music/authoring/module_file.h"
#include "platform/polling.h"
#include "tests/support/busy_module.h"
#include "tests/support/files.h"
#include "render/module_player.h"
#include "tools/tool_common.h"

namespace {

const std::string songPath = QUARN_SOURCE_DIR "/resources/song.qmod";

struct Rendered {
    std::vector<uint8_t> samples;
    int64_t blocks = 0;
    int64_t clipped = 0;
    std::array<int32_t, 4> positions{};  // the process-wide read positions after
    int64_t largestPart = 0;             // in blocks
};

// Each render starts from the same read positions, not all zero, as a
// render after others in one process would.
void ResetPositions() {
    const int32_t start[4] = {0, 65536 * 3, waveLoopEnd, 12345};
    std::copy(std::begin(start), std::end(start), mixPositions);
}

Rendered OnOneThread(const RenderJob& job) {
    ResetPositions();
    const auto song = LoadSequencer(job.bytes, job.path);
    StartSubsong(*song, job.mix.subsong);
    OfflineDriver driver;
    OpenDriver(driver, job.mix, *song);
    Rendered out;
    MixBlocks(
        job, driver, [](int64_t) { return true; },
        [&](std::span<const int32_t> block) {
            std::vector<uint8_t> samples(block.size() * 2);
            out.clipped += static_cast<int64_t>(ConvertTo16(block, samples).clipped);
            out.samples.insert(out.samples.end(), samples.begin(), samples.end());
            ++out.blocks;
        });
    std::copy_n(mixPositions, 4, out.positions.begin());
    return out;
}

// `pause` after each part makes a reader slower than the threads.
Rendered OnThreads(SegmentMix& mix, std::chrono::microseconds pause = {}) {
    Rendered out;
    for (ConvertedBlocks part = mix.Next(); part.blocks > 0; part = mix.Next()) {
        out.samples.insert(out.samples.end(), part.samples.begin(), part.samples.end());
        out.blocks += part.blocks;
        out.clipped += part.clipped;
        out.largestPart = std::max(out.largestPart, part.blocks);
        std::this_thread::sleep_for(pause);
    }
    std::copy_n(mixPositions, 4, out.positions.begin());
    return out;
}

int32_t BlockEntries(int32_t rate) { return rate * renderFramesPerBlock / audioFramesPerSecond; }

// Runs `body` with this thread (and the threads it starts) allowed on only
// the first `count` of its CPUs, all of them when it has fewer.
template <class Body>
void OnCpus(int count, Body body) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < count; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &some);
            ++kept;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    body();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// The song, modules of one to four sounding channels, both mixing modes, a
// gain that clips, a sub-song, lengths that are no multiple of a segment,
// songs shorter than one segment for each mixer and a pass longer than the
// player may record ahead; on two CPUs (two mixers, a ring of 16 segments)
// and on all (up to four mixers). The pass's length, where the threads can
// tell it, is the one thread's too.
TEST(SegmentMix, GivesTheSamplesCountsAndPositionsOfOneThread) {
    if (platform::UsableCpus() < 2) GTEST_SKIP() << "one CPU: the threads are not started";
    const std::vector<uint8_t> song = ReadFile(songPath);
    ModuleFile subsongs = BusyModule(2);
    subsongs.subsongs = {1};
    const std::vector<uint8_t> busy = Serialize(subsongs);
    const std::vector<uint8_t> tone = Serialize(
        ModuleFile{.trackLength = 2,
                   .positions = {{.track = {1, 0, 0, 0}}},
                   .tracks = {{}, {{.note = 34, .instrument = 1}}},
                   .instruments = {{.waveLength = 2, .playlist = {{.note = 1, .waveform = 1}}}}});
    const std::vector<uint8_t> random = Serialize(RandomValidModule(4));
    const struct {
        const char* what;
        const std::vector<uint8_t>& bytes;
        MixerOptions mix;
        int64_t blocks;
    } cases[] = {
        {"the song's pass", song, {}, 0},
        {"the song interpolated", song, {.interpolate = true}, 0},
        {"a gain that clips", song, {.gain = 8.0f}, 700},
        {"a sub-song at 22050 Hz", busy, {.subsong = 1, .rate = 22050}, 1001},
        {"four channels at multiplier 2", busy, {.interpolate = true, .gain = 150.0f}, 333},
        {"a random module", random, {.rate = 8000, .interpolate = true}, 0},
        {"a pass of 6 blocks", tone, {}, 0},
        {"one block", tone, {.rate = 1000000}, 1},
        {"7 blocks at 1 MHz", busy, {.rate = 1000000}, 7},
        {"the song at 200 kHz, longer than the recordings", song, {.rate = 200000}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RenderJob job{c.bytes, c.what, c.mix, c.blocks};
        const Rendered single = OnOneThread(job);
        ASSERT_GT(single.blocks, 0);
        if (c.mix.gain == 8.0f) {
            EXPECT_GT(single.clipped, 0);
        }
        for (const int cpus : {2, CPU_SETSIZE}) {
            SCOPED_TRACE(testing::Message() << "up to " << cpus << " CPUs");
            OnCpus(cpus, [&] {
                ResetPositions();
                SegmentMix mix(job, BlockEntries(c.mix.rate));
                ASSERT_TRUE(mix.Started());
                // Told where the player got to the end before it had to wait.
                const std::optional<int64_t> counted = mix.PassBlocks();
                if (c.blocks > 0) {
                    EXPECT_FALSE(counted);
                } else if (c.mix.rate == 44100) {
                    EXPECT_EQ(counted, single.blocks);
                } else if (counted) {
                    EXPECT_EQ(*counted, single.blocks);
                }
                const Rendered threaded = OnThreads(mix);
                EXPECT_EQ(threaded.blocks, single.blocks);
                EXPECT_EQ(threaded.clipped, single.clipped);
                EXPECT_TRUE(threaded.samples == single.samples);
                EXPECT_EQ(threaded.positions, single.positions);
            });
        }
    }
}

// A reader that falls behind gets the segments complete meanwhile joined in
// one part, where they lie next to each other in the ring; the samples stay
// those of one thread.
TEST(SegmentMix, ASlowReaderGetsRunsOfSegmentsWithTheSameSamples) {
    if (platform::UsableCpus() < 2) GTEST_SKIP() << "one CPU: the threads are not started";
    const std::vector<uint8_t> song = ReadFile(songPath);
    const RenderJob job{song, songPath, {}, 0};
    const Rendered single = OnOneThread(job);
    ResetPositions();
    SegmentMix mix(job, BlockEntries(44100));
    ASSERT_TRUE(mix.Started());
    const Rendered threaded = OnThreads(mix, std::chrono::milliseconds(2));
    EXPECT_EQ(threaded.blocks, single.blocks);
    EXPECT_TRUE(threaded.samples == single.samples);
    EXPECT_EQ(threaded.positions, single.positions);
    const int64_t segmentBlocks = 65536 / (BlockEntries(44100) * 2);
    EXPECT_GT(threaded.largestPart, segmentBlocks);
}

// A song held on one row never ends its pass: both ways fail with the same
// message once an hour of it has been played.
TEST(SegmentMix, ReportsASongThatNeverComesBack) {
    const std::vector<uint8_t> held = Serialize(
        ModuleFile{.trackLength = 1,
                   .positions = {{.track = {1, 0, 0, 0}}},
                   .tracks = {{}, {{.note = 34, .instrument = 1, .command = 0xF, .param = 0}}},
                   .instruments = {{.waveLength = 2, .playlist = {{.note = 1, .waveform = 1}}}}});
    const RenderJob job{held, "held.qmod", {.rate = 1000}, 0};
    const auto message = [](auto render) -> std::string {
        try {
            render();
        } catch (const QuarnError& e) {
            return e.what();
        }
        return "no error";
    };
    if (platform::UsableCpus() < 2) GTEST_SKIP() << "one CPU: the threads are not started";
    const std::string single = message([&] { OnOneThread(job); });
    EXPECT_NE(single.find("held.qmod: the song does not come back within an hour"),
              std::string::npos)
        << single;
    SegmentMix mix(job, BlockEntries(1000));
    ASSERT_TRUE(mix.Started());
    EXPECT_EQ(message([&] { OnThreads(mix); }), single);
}

// With one CPU the threads would only take turns: nothing starts.
TEST(SegmentMix, StartsNoThreadsOnOneCpu) {
    const std::vector<uint8_t> song = ReadFile(songPath);
    OnCpus(1, [&] {
        SegmentMix mix({song, songPath, {}, 10}, BlockEntries(44100));
        EXPECT_FALSE(mix.Started());
    });
}

}  // namespace
