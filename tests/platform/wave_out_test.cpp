/*
 * Checks the wave-out calls without real sound or timing: the tests take the sound card's place
 * and pull samples from the device by hand. The fixture opens a mono device on a test host and
 * prepares three small buffers with distinct values. Each test queues some of them, consumes a
 * chosen number of samples, and compares the output and the done flags with what must have been
 * played by then.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/api.h"
#include "platform/win32/wave_out_device.h"
#include "tests/support/test_host.h"
#include "tests/support/wave_header.h"

namespace {

constexpr WAVEFORMATEX mono16{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};

struct WaveOut : testing::Test {
    TestHost host;
    HWAVEOUT device = nullptr;
    // Twelve different values, so any output sample shows which buffer and position it came from.
    std::array<std::array<int16_t, 4>, 3> data{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
    std::array<WAVEHDR, 3> headers{};

    void SetUp() override {
        ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &mono16, 0, 0, CALLBACK_NULL),
                  MMRESULT{MMSYSERR_NOERROR});
        // Opening must have registered the device with the host, because the tests reach Consume
        // through this pointer.
        ASSERT_NE(host.device, nullptr);
        for (size_t i = 0; i < headers.size(); ++i) {
            headers[i].lpData = reinterpret_cast<LPSTR>(data[i].data());
            headers[i].dwBufferLength = sizeof data[i];
            headers[i].dwFlags = WHDR_DONE;
        }
    }
    // Clears the done flag first, so that a later Done can only come from playback or a reset.
    void Queue(size_t i) {
        headers[i].dwFlags = 0;
        ASSERT_EQ(waveOutPrepareHeader(device, &headers[i], sizeof(WAVEHDR)),
                  MMRESULT{MMSYSERR_NOERROR});
        ASSERT_EQ(waveOutWrite(device, &headers[i], sizeof(WAVEHDR)), MMRESULT{MMSYSERR_NOERROR});
    }
    void TearDown() override {
        // Closing is refused while buffers are queued, so the reset hands back whatever a test
        // left behind.
        waveOutReset(device);
        waveOutClose(device);
    }
};

TEST_F(WaveOut, BuffersPlayInQueueOrderAndAreDoneWhenTheirLastSampleIsTaken) {
    Queue(1);
    Queue(0);
    EXPECT_FALSE(Done(headers[0]));
    EXPECT_FALSE(Done(headers[1]));
    std::vector<int16_t> out(6);
    // Six samples use up all four of buffer 1, which was queued first, and two of buffer 0. Buffer
    // 0 therefore stays in use: it can be neither unprepared nor can the device be closed.
    EXPECT_EQ(host.device.load()->Consume(out.data(), 6), 6u);
    EXPECT_EQ(out, (std::vector<int16_t>{5, 6, 7, 8, 1, 2}));
    EXPECT_TRUE(Done(headers[1]));
    EXPECT_FALSE(Done(headers[0]));
    EXPECT_EQ(waveOutUnprepareHeader(device, &headers[0], sizeof(WAVEHDR)),
              MMRESULT{WAVERR_STILLPLAYING});
    EXPECT_EQ(waveOutClose(device), MMRESULT{WAVERR_STILLPLAYING});

    EXPECT_EQ(host.device.load()->Consume(out.data(), 6), 2u);  // underrun: silence after the queue
    EXPECT_EQ(out, (std::vector<int16_t>{3, 4, 0, 0, 0, 0}));
    EXPECT_TRUE(Done(headers[0]));
    EXPECT_EQ(waveOutUnprepareHeader(device, &headers[0], sizeof(WAVEHDR)),
              MMRESULT{MMSYSERR_NOERROR});
    EXPECT_EQ(headers[0].dwFlags & WHDR_PREPARED, 0u);
}

TEST_F(WaveOut, ResetReturnsEveryQueuedBufferAtOnce) {
    Queue(0);
    Queue(1);
    Queue(2);
    std::vector<int16_t> out(2);
    // Leaves the play position in the middle of a buffer, which the reset has to forget as well.
    host.device.load()->Consume(out.data(), 2);  // half of the first is played
    ASSERT_EQ(waveOutReset(device), MMRESULT{MMSYSERR_NOERROR});
    for (WAVEHDR& header : headers) EXPECT_TRUE(Done(header));
    // The queue is empty after the reset, so no sample is supplied, although one buffer was half
    // played and two untouched.
    EXPECT_EQ(host.device.load()->Consume(out.data(), 2), 0u);
    Queue(2);  // a queue after a reset starts at the new buffer's first sample
    host.device.load()->Consume(out.data(), 2);
    EXPECT_EQ(out, (std::vector<int16_t>{9, 10}));
}

TEST_F(WaveOut, PauseHoldsThePlayPositionAndVolumeScalesTheOutput) {
    Queue(0);
    std::vector<int16_t> out(2);
    ASSERT_EQ(waveOutPause(device), MMRESULT{MMSYSERR_NOERROR});
    // While paused the device supplies nothing even though a buffer is queued; after the restart
    // playback begins at that buffer's first sample, so none was lost.
    EXPECT_EQ(host.device.load()->Consume(out.data(), 2), 0u);
    ASSERT_EQ(waveOutRestart(device), MMRESULT{MMSYSERR_NOERROR});
    // The low word is the left channel's volume, which is the one that counts for mono, and 0x8000
    // of 0x10000 is a half: 1 becomes 0.5 and is cut to 0, 2 becomes 1.
    ASSERT_EQ(waveOutSetVolume(device, 0x00008000), MMRESULT{MMSYSERR_NOERROR});
    host.device.load()->Consume(out.data(), 2);
    EXPECT_EQ(out, (std::vector<int16_t>{0, 1}));  // 1 and 2 at half volume, truncated
}

TEST_F(WaveOut, MisuseIsRefused) {
    // The fixture's headers are filled in but have not been prepared, so writing one is an error
    // of order.
    EXPECT_EQ(waveOutWrite(device, &headers[0], sizeof(WAVEHDR)), MMRESULT{WAVERR_UNPREPARED});
    EXPECT_EQ(waveOutPrepareHeader(device, &headers[0], 32 - 1), MMRESULT{MMSYSERR_INVALPARAM});
    EXPECT_EQ(waveOutReset(nullptr), MMRESULT{MMSYSERR_INVALHANDLE});
    EXPECT_EQ(waveOutWrite(nullptr, &headers[0], sizeof(WAVEHDR)), MMRESULT{MMSYSERR_INVALHANDLE});
    // A separate handle, so the refused opens leave the fixture's device alone for TearDown to
    // close.
    HWAVEOUT other = nullptr;
    const WAVEFORMATEX stereo{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    EXPECT_EQ(waveOutOpen(&other, WAVE_MAPPER, &stereo, 0, 0, CALLBACK_NULL),
              MMRESULT{WAVERR_BADFORMAT});
    // With the format accepted earlier, the refusal can now only come from the host having no
    // audio.
    host.audio = false;
    EXPECT_EQ(waveOutOpen(&other, WAVE_MAPPER, &mono16, 0, 0, CALLBACK_NULL),
              MMRESULT{MMSYSERR_NODRIVER});
}

}  // namespace
