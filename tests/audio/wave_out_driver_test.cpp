#include "audio/wave_out_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <vector>

#include "audio/offline_driver.h"
#include "audio/sample_conversion.h"
#include "music/sequencer.h"
#include "platform/api.h"
#include "platform/win32/wave_out_device.h"
#include "tests/support/busy_module.h"
#include "tests/support/process.h"
#include "tests/support/test_host.h"
#include "tests/support/wave_header.h"

namespace {

using namespace std::chrono_literals;

class Song {
  public:
    // Starts the song from its beginning in a sequencer of its own, so the expected and the played
    // rendering tick separately and neither moves the other on.
    explicit Song(const ModuleFile& file) {
        const std::vector<uint8_t> bytes = Serialize(file);
        sequencer.AttachWaveBank(nullptr);
        sequencer.LoadModule(bytes.data(), int32_t(bytes.size()));
        sequencer.StartSong(0);
    }
    Sequencer sequencer;
};

// The 16-bit blocks the song should give, rendered without a device from
// the same mixer positions.
std::vector<std::vector<int16_t>> ExpectedBlocks(const ModuleFile& file, const int32_t (&start)[4],
                                                 int32_t frames, size_t blocks) {
    Song song(file);
    OfflineDriver driver;
    driver.OpenMixer(44100, 16, frames, 1.0f);
    driver.PlayModule(&song.sequencer);
    // Rendering moves the process-wide positions, so they are put back at the end; the driver
    // under test then begins from the same start. With a feeder mixing at the same time, both
    // would move them.
    const auto saved = std::to_array(mixPositions);
    std::copy(std::begin(start), std::end(start), mixPositions);
    std::vector<std::vector<int16_t>> out;
    for (size_t b = 0; b < blocks; ++b) {
        driver.RenderBlock();
        std::vector<int16_t>& block = out.emplace_back();
        for (int32_t entry : driver.MixBlock()) block.push_back(MixTo16(entry));
    }
    std::copy(saved.begin(), saved.end(), mixPositions);
    return out;
}

class WaveOutDriverTest : public ::testing::Test {
  protected:
    TestHost host{TestHost::Clock::steady};  // the feeder thread sleeps for real
    // The song is built from file, and members are initialised in declaration order, so file has
    // to come first. The host is destroyed last.
    ModuleFile file = BusyModule(1);
    Song song{file};
};

TEST_F(WaveOutDriverTest, OpenRefusesBadCountsAndFramesBeforeTouchingAnything) {
    struct Case {
        int32_t frames, count;
    };
    // Both ends of the count are covered, with 0 and 33, and frames must be positive. host.device
    // staying null shows that the refusal comes before a device is opened.
    for (const Case& c : {Case{2, 0}, Case{2, 33}, Case{2, -1}, Case{0, 16}, Case{-2, 16}}) {
        WaveOutDriver driver;
        EXPECT_EQ(driver.Open(44100, 16, c.frames, c.count, 1.0f), 0) << c.frames << " " << c.count;
        EXPECT_EQ(driver.bufferCount, 0);
        EXPECT_EQ(driver.blockFrames, 0);
        EXPECT_EQ(driver.device, nullptr);
        EXPECT_EQ(driver.mixBuffer, nullptr);
    }
    EXPECT_EQ(host.device.load(), nullptr);
}

TEST_F(WaveOutDriverTest, OpenSetsUpEveryBufferAsDone) {
    WaveOutDriver driver;
    ASSERT_EQ(driver.Open(44100, 16, 2, 16, 1.0f), 1);
    ASSERT_NE(host.device.load(), nullptr);
    EXPECT_EQ(host.device.load()->SampleRate(), 44100u);
    EXPECT_EQ(driver.bufferCount, 16);
    EXPECT_EQ(driver.blockFrames, 2);
    // 882 entries per frame, 2 frames and 2 bytes per sample: 882 * 2 * 2 = 3528.
    EXPECT_EQ(driver.bufferBytes, 3528);
    EXPECT_EQ(driver.BlockEntries(), 1764);
    EXPECT_EQ(driver.playing, 0);
    for (int32_t i = 0; i < 16; ++i) {
        const OutputBuffer& buffer = driver.buffers[i];
        ASSERT_NE(buffer.header, nullptr);
        EXPECT_EQ(buffer.header->lpData, buffer.data);
        EXPECT_EQ(buffer.header->dwBufferLength, 3528u);
        // Marked done though it was never played, so the first RefillBuffers treats it as finished
        // and fills it.
        EXPECT_EQ(buffer.header->dwFlags, DWORD{WHDR_DONE});
        EXPECT_EQ(buffer.header->dwLoops, 0u);
        EXPECT_EQ(buffer.prepared, 0);
    }
    EXPECT_EQ(driver.buffers[16].header, nullptr);
}

// A failed Open keeps nothing: no device, no buffers, no mix buffer, and
// playing is refused because the device reset fails.
TEST_F(WaveOutDriverTest, FailedOpenReleasesEverythingAndNeverPlays) {
    struct Case {
        bool audio;
        int32_t rate, bits;
    };
    // The three cases fail for different reasons; in the last, 10 / 50 leaves 0 entries per frame.
    for (const Case& c : {Case{false, 44100, 16},  // no audio device
                          Case{true, 44100, 8},    // format the device refuses
                          Case{true, 10, 16}}) {   // rate the mixer refuses
        host.audio = c.audio;
        WaveOutDriver driver;
        EXPECT_EQ(driver.Open(c.rate, c.bits, 2, 16, 1.0f), 0) << c.audio << " " << c.rate;
        EXPECT_EQ(driver.device, nullptr);
        EXPECT_EQ(driver.bufferCount, 0);
        EXPECT_EQ(driver.mixBuffer, nullptr);
        for (const OutputBuffer& buffer : driver.buffers) EXPECT_EQ(buffer.dataHandle, nullptr);
        EXPECT_EQ(driver.PlayModule(&song.sequencer), 0);
        EXPECT_EQ(driver.playing, 0);
        EXPECT_EQ(driver.sequencer, nullptr);
        // Must do nothing here: bufferCount is 0, and sequencer and device are null.
        driver.RefillBuffers();
        EXPECT_EQ(host.WrittenCount(), 0u);
        EXPECT_EQ(driver.Close(), 0);  // nothing open to close
    }
}

TEST_F(WaveOutDriverTest, PlayModuleNeedsASequencerAndAnOpenDevice) {
    WaveOutDriver unopened;
    EXPECT_EQ(unopened.PlayModule(&song.sequencer), 0);
    EXPECT_EQ(unopened.playing, 0);
    EXPECT_EQ(unopened.sequencer, nullptr);

    WaveOutDriver driver;
    ASSERT_EQ(driver.Open(44100, 16, 2, 16, 1.0f), 1);
    EXPECT_EQ(driver.PlayModule(nullptr), 0);
    EXPECT_EQ(driver.playing, 0);
    EXPECT_EQ(driver.PlayModule(&song.sequencer), 1);
    EXPECT_EQ(driver.playing, 1);
    EXPECT_EQ(driver.sequencer, &song.sequencer);
    EXPECT_EQ(driver.Halt(), 1);
    EXPECT_EQ(driver.playing, 0);
}

// Every buffer starts done, so the first pass renders all of them; later
// passes render one block per buffer the device finished, in buffer order.
TEST_F(WaveOutDriverTest, RefillRendersOneBlockPerFinishedBuffer) {
    WaveOutDriver driver;
    ASSERT_EQ(driver.Open(44100, 16, 2, 16, 1.0f), 1);
    ASSERT_EQ(driver.PlayModule(&song.sequencer), 1);
    // Taken after PlayModule and before the first refill, so these are the positions the first
    // block is mixed from. The 19 blocks cover the first pass of 16 and the 3 refilled later.
    int32_t start[4];
    std::copy(std::begin(mixPositions), std::end(mixPositions), start);
    const auto expected = ExpectedBlocks(file, start, 2, 19);

    driver.RefillBuffers();
    auto written = host.Written();
    ASSERT_EQ(written.size(), 16u);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin()));
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(driver.buffers[i].prepared, 1);
        EXPECT_FALSE(Done(*driver.buffers[i].header));
    }

    driver.RefillBuffers();  // nothing played: nothing to refill
    EXPECT_EQ(host.WrittenCount(), 16u);

    // The device plays three buffers (0, 1, 2); they come back in that order.
    std::vector<int16_t> played(3 * 1764);
    // 3 * 1764 samples end exactly at a buffer boundary, so three buffers come back and none is
    // half played.
    EXPECT_EQ(host.device.load()->Consume(played.data(), played.size()), played.size());
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + 1764, expected[0].begin()));
    driver.RefillBuffers();
    written = host.Written();
    ASSERT_EQ(written.size(), 19u);
    // Blocks 16 to 18 continue where the first pass stopped, with no block skipped or rendered
    // twice.
    EXPECT_TRUE(std::equal(written.begin() + 16, written.end(), expected.begin() + 16));
    EXPECT_EQ(driver.buffers[0].header->lpData, driver.buffers[0].data);
    EXPECT_EQ(driver.Close(), 1);
}

TEST_F(WaveOutDriverTest, OutputVolumeGoesToBothSides) {
    WaveOutDriver driver;
    ASSERT_EQ(driver.Open(44100, 16, 1, 1, 1.0f), 1);
    // The device scales a mono stream by the low word; 31744 is 31 * 1024.
    struct Case {
        int32_t level;
        int32_t side;
    };
    // For these levels the side volume is (level - 1) * 1024, with level 0 held at 0: 32 gives
    // 31744, 64 gives 64512. A sample of 30000 then comes out as 30000 * 31744 / 65535 = 14531 at
    // level 32.
    for (const Case& c : {Case{32, 31744}, Case{64, 0xFC00}, Case{0, 0}, Case{1, 0}}) {
        ASSERT_EQ(driver.SetOutputVolume(c.level), 1);
        std::vector<int16_t> samples(882, 30000);
        // Written straight to the device, past the driver's buffers, so a known sample is scaled.
        WAVEHDR header{};
        header.lpData = reinterpret_cast<LPSTR>(samples.data());
        header.dwBufferLength = DWORD(samples.size() * 2);
        ASSERT_EQ(waveOutPrepareHeader(driver.device, &header, sizeof header), 0u);
        ASSERT_EQ(waveOutWrite(driver.device, &header, sizeof header), 0u);
        int16_t out = 0;
        host.device.load()->Consume(&out, 1);
        EXPECT_EQ(out, int16_t(30000 * c.side / 0xFFFF)) << c.level;
        // Only one of 882 samples was consumed, so the buffer is still queued. The reset returns
        // it, without which unpreparing fails; both must happen before the local header and
        // samples go out of scope.
        waveOutReset(driver.device);
        waveOutUnprepareHeader(driver.device, &header, sizeof header);
    }
    EXPECT_EQ(driver.ReservedOperation(3, 4), 0);
    EXPECT_EQ(driver.PauseOutput(), 1);
    EXPECT_EQ(driver.paused, 1);
    EXPECT_EQ(driver.ResumeOutput(), 1);
    EXPECT_EQ(driver.paused, 0);
}

TEST_F(WaveOutDriverTest, StopFeederWithoutAFeederReturnsAtOnce) {
    WaveOutDriver driver;
    EXPECT_EQ(driver.StopFeeder(), 1);
    ASSERT_EQ(driver.Open(44100, 16, 2, 16, 1.0f), 1);
    EXPECT_EQ(driver.StopFeeder(), 1);
    EXPECT_EQ(driver.Halt(), 1);
    // No sleep was counted, so no stop handshake was waited for.
    EXPECT_EQ(host.sleeps, 0);
}

// The feeder keeps the device fed while it plays: what comes out is the
// song's blocks in order, without gaps. After Halt nothing more is queued,
// and the stop handshake ends the thread.
TEST_F(WaveOutDriverTest, FeederStreamsTheSongUntilHaltedAndStopped) {
    constexpr size_t blockCount = 24;
    WaveOutDriver driver;
    ASSERT_EQ(driver.Open(44100, 16, 1, 4, 1.0f), 1);
    int32_t start[4];
    std::copy(std::begin(mixPositions), std::end(mixPositions), start);
    const auto expected = ExpectedBlocks(file, start, 1, blockCount);

    ASSERT_EQ(driver.StartFeeder(), 1);
    EXPECT_EQ(driver.StartFeeder(), 0);  // one feeder per driver
    ASSERT_EQ(driver.PlayModule(&song.sequencer), 1);
    std::vector<int16_t> played;
    std::vector<int16_t> chunk(882);
    WaitUntil(
        [&] {
            const size_t taken = host.device.load()->Consume(chunk.data(), chunk.size());
            played.insert(played.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(taken));
            return played.size() >= blockCount * 882;
        },
        30s, 2ms);
    ASSERT_EQ(played.size(), blockCount * 882);
    for (size_t b = 0; b < blockCount; ++b) {
        EXPECT_TRUE(std::equal(expected[b].begin(), expected[b].end(),
                               played.begin() + std::ptrdiff_t(b * 882)))
            << "block " << b;
    }

    // After Halt the feeder queues nothing: once a refill under way has
    // ended (by its next sleep: it sleeps once a round) and the device has
    // played out what it holds, every buffer is done, and two more rounds
    // leave them so.
    EXPECT_EQ(driver.Halt(), 1);
    const int slept = host.sleeps.load();
    const auto rounds = [&](int n) {
        return WaitUntil([&] { return host.sleeps >= slept + n; }, 10s);
    };
    ASSERT_TRUE(rounds(1));
    while (host.device.load()->Consume(chunk.data(), chunk.size()) > 0) {}
    const size_t queued = host.WrittenCount();
    ASSERT_TRUE(rounds(3));
    EXPECT_EQ(host.WrittenCount(), queued);
    EXPECT_EQ(driver.StopFeeder(), 1);
    EXPECT_EQ(driver.stopRequest, 0);
    // Blocks the feeder queued after the reset may still be on the device;
    // Close resets it again.
    EXPECT_EQ(driver.Close(), 1);
    EXPECT_EQ(host.device.load(), nullptr);
}

TEST_F(WaveOutDriverTest, CloseWaitsForTheResetAndReleasesEverything) {
    WaveOutDriver driver;
    ASSERT_EQ(driver.Open(44100, 16, 2, 16, 1.0f), 1);
    ASSERT_EQ(driver.PlayModule(&song.sequencer), 1);
    driver.RefillBuffers();  // 16 buffers queued, none played
    EXPECT_EQ(driver.Close(), 1);
    EXPECT_EQ(driver.device, nullptr);
    EXPECT_EQ(driver.mixBuffer, nullptr);
    EXPECT_EQ(driver.bufferCount, 0);
    for (const OutputBuffer& buffer : driver.buffers) EXPECT_EQ(buffer.headerHandle, nullptr);
    EXPECT_EQ(driver.Close(), 0);  // the device is gone: the reset fails
}

// The destructor stops a feeder still running before it frees the buffers.
TEST_F(WaveOutDriverTest, DestroyingAFeedingDriverStopsTheFeederFirst) {
    {
        WaveOutDriver driver;
        ASSERT_EQ(driver.Open(44100, 16, 1, 4, 1.0f), 1);
        ASSERT_EQ(driver.StartFeeder(), 1);
        ASSERT_EQ(driver.PlayModule(&song.sequencer), 1);
        ASSERT_TRUE(WaitUntil([&] { return host.sleeps > 0; }, 10s));  // going round
    }
    EXPECT_EQ(host.device.load(), nullptr);
}

}  // namespace

// A device side that runs out of memory on the fourth buffer written.
class FailingDeviceHost : public TestHost {
  public:
    FailingDeviceHost() : TestHost(Clock::steady) {}
    void AudioWritten(const platform::WaveOutDevice& device, const int16_t* samples,
                      size_t count) override {
        // Counts from 1 and throws before passing the call on, so the base class records only the
        // first three writes and WrittenCount is 3.
        if (++writes_ == 4) throw std::bad_alloc();
        TestHost::AudioWritten(device, samples, count);
    }

  private:
    // Atomic because the feeder thread counts here while the host belongs to the main thread.
    std::atomic<int> writes_{0};
};

TEST(WaveOutDriverFailure, TheFeederEndsOnAnErrorAndTheMainThreadSeesIt) {
    FailingDeviceHost host;
    Song song{BusyModule(1)};
    {
        WaveOutDriver driver;
        ASSERT_EQ(driver.Open(44100, 16, 2, 16, 1.0f), 1);
        EXPECT_EQ(driver.FeederFailure(), nullptr);
        ASSERT_EQ(driver.StartFeeder(), 1);
        ASSERT_EQ(driver.PlayModule(&song.sequencer), 1);
        ASSERT_TRUE(WaitUntil([&] { return driver.FeederFailure() != nullptr; }, 10s));
        EXPECT_STREQ(driver.FeederFailure(), std::bad_alloc().what());
        EXPECT_EQ(driver.playing.load(), 0);
        EXPECT_EQ(host.WrittenCount(), 3u);
        EXPECT_EQ(driver.StopFeeder(), 1);  // no thread left to wait for
        EXPECT_EQ(driver.Close(), 1);       // the unqueued buffer does not hold it up
    }
}
