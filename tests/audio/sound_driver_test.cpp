/*
 * Checks the path from periods and volumes to mixed blocks, largely against a plain per-sample
 * model. ResampleStep, BuildVolumeTable, MixVoices and AdvancePosition are tested alone first,
 * then MixChannels, then whole blocks in which sequencer ticks alternate with mixing. Positions
 * are 16.16 fixed point over a loop of 640 samples plus a copy of sample 0, and they carry over
 * between calls. Unless a driver is given readPositions, they live in the process-wide
 * mixPositions, so tests that depend on them set them first.
 */
#include "audio/sound_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <tuple>
#include <vector>

#include "audio/offline_driver.h"
#include "music/authoring/module_file.h"
#include "music/sequencer.h"
#include "tests/support/busy_module.h"

namespace {

using Wave = std::array<int8_t, 641>;

// Sample-by-sample model of the resampler: the wrap tested before every
// sample instead of once per run, the volume entry from its formula.
int32_t ModelEntry(int32_t v, int32_t s, float gain) {
    // Truncates twice toward zero, once from double to integer and once in the division by 64. For
    // v = 32, s = -127 and gain 1 that is -4064 / 64 = -63.5, so -63; an arithmetic shift would
    // give -64.
    return int32_t(int64_t(double(v * s) * double(gain)) / 64);
}

// Adds the voice to what out already holds, so callers clear the buffer once and call this for
// each voice. A single subtraction wraps correctly only while pos is at most twice waveLoopEnd,
// which holds for a step no larger than the loop.
void ModelMix(const int8_t* wave, int32_t vol, float gain, int32_t step, bool interpolate,
              int32_t& pos, std::span<int32_t> out) {
    for (int32_t& o : out) {
        if (pos > waveLoopEnd) pos -= waveLoopEnd;
        const int32_t i = pos >> 16;
        const int32_t frac = pos & 0xFFFF;
        const int32_t a = ModelEntry(vol, wave[i], gain);
        // With frac 0 the neighbour has no weight, and skipping it keeps the read inside the wave:
        // at waveLoopEnd i is 640, and wave[641] would lie past the array.
        if (!interpolate || frac == 0) {
            o += a;
        } else {
            // The two weights add up to 65536, and entries stay below 32768 in size for volumes up
            // to 64 and gains below 256 in size, so the sum fits in 32 bits.
            o += (a * (65536 - frac) + ModelEntry(vol, wave[i + 1], gain) * frac) >> 16;
        }
        pos += step;
    }
}

// One voice through MixVoices.
void MixOne(const int32_t* row, const Wave& wave, int32_t step, bool interpolate, int32_t& pos,
            std::span<int32_t> out) {
    MixVoice voice{row, wave.data(), step, pos};
    MixVoices(std::span(&voice, 1), interpolate, out);
    pos = voice.pos;
}

Wave RandomWave(std::mt19937& rng) {
    Wave wave;
    std::uniform_int_distribution<int> sample(-128, 127);
    for (int i = 0; i < 640; ++i) wave[i] = int8_t(sample(rng));
    // Interpolation at index 639 reads index 640; with the copy there it blends toward sample 0,
    // the next sample of the loop.
    wave[640] = wave[0];
    return wave;
}

TEST(ResampleStep, GivesTheAdvancePerSampleIn16Point16) {
    struct Case {
        int32_t period, rate, step;
    };
    // The step falls as period or rate grows, and its fraction is dropped at the end: halving the
    // rate from 44100 gives 24857, one more than twice 12428. A step of 47075 advances 47075 /
    // 65536, about 0.72 waveform samples per output sample. The 41520190 of period 113 at rate 50
    // is just under the loop length of 41943040.
    const Case cases[] = {
        {113, 44100, 47075}, {428, 44100, 12428}, {3424, 44100, 1553},
        {428, 22050, 24857}, {113, 50, 41520190}, {3424, 1000000, 68},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResampleStep(c.period, c.rate), c.step) << c.period << " at " << c.rate;
    }
}

TEST(VolumeTable, UnityGainRowsScaleAndTruncateTowardZero) {
    VolumeTable table;
    ASSERT_TRUE(BuildVolumeTable(1.0f, table));
    // The row is the volume and the column the sample plus 128. At unity gain row 64 returns the
    // sample unchanged; row 1 is s / 64, so everything from -63 to 63 becomes 0.
    for (int32_t j = 0; j < 256; ++j) {
        const int32_t s = j - 128;
        EXPECT_EQ(table[64][j], s);
        EXPECT_EQ(table[0][j], 0);
        EXPECT_EQ(table[1][j], s == -128 ? -2 : s <= -64 ? -1 : s < 64 ? 0 : 1) << s;
        EXPECT_EQ(table[32][j], s / 2) << s;  // -127 -> -63, not -64
    }
}

TEST(VolumeTable, ProductIsFormedInDoublePrecision) {
    // 2 * 96 * (5/3 as a float) is 319.99999 in double precision but rounds
    // to 320 in single precision, one table step higher.
    VolumeTable table;
    ASSERT_TRUE(BuildVolumeTable(5.0f / 3.0f, table));
    EXPECT_EQ(table[2][128 + 96], 4);
    EXPECT_EQ(table[2][128 - 96], -4);
    EXPECT_EQ(table[3][0], -9);
    // A fraction of -1.39 truncates to -1 (toward zero), not -2.
    ASSERT_TRUE(BuildVolumeTable(0.7f, table));
    EXPECT_EQ(table[1][0], -1);
}

TEST(VolumeTable, RefusesGainsTheArithmeticCannotHold) {
    VolumeTable table = {};
    table[64][255] = 77;
    // At gain -256, sample -128 at full volume would give 32768, and that times 65536 overflows
    // the 32-bit interpolation. NaN makes every ordered comparison false, so a range check written
    // only as a test for too large would let it through.
    for (float gain : {256.0f, -256.0f, 1e9f, std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(BuildVolumeTable(gain, table)) << gain;
    }
    EXPECT_EQ(table[64][255], 77);
    ASSERT_TRUE(BuildVolumeTable(255.99f, table));
    EXPECT_EQ(table[64][0], int32_t(int64_t(-8192.0 * double(255.99f)) / 64));
    ASSERT_TRUE(BuildVolumeTable(-1.0f, table));
    EXPECT_EQ(table[64][0], 128);
}

TEST(MixVoices, PositionOfExactlyTheLoopEndReadsTheCopyAndWrapsNext) {
    // Index 640 holds a value of its own here, to show which index is read.
    Wave wave{};
    wave[0] = 10;
    wave[640] = 11;
    wave[1] = 20;
    wave[639] = 30;
    VolumeTable table;
    ASSERT_TRUE(BuildVolumeTable(1.0f, table));
    for (bool interpolate : {false, true}) {
        // Reads index 640 with the value 11, then leaves pos one step past the end. The next call
        // subtracts waveLoopEnd first and reads index 1, so index 0 with its 10 is not read in
        // this sequence.
        int32_t pos = waveLoopEnd;
        std::vector<int32_t> out(1, 0);
        MixOne(table[64], wave, 65536, interpolate, pos, out);
        EXPECT_EQ(out[0], 11) << interpolate;
        EXPECT_EQ(pos, waveLoopEnd + 65536);  // wrapped at the start of the next run

        out.assign(1, 0);
        MixOne(table[64], wave, 65536, interpolate, pos, out);
        EXPECT_EQ(out[0], 20) << interpolate;
        EXPECT_EQ(pos, 2 * 65536);

        pos = waveLoopEnd - 65536;  // index 639, then exactly the loop end
        out.assign(3, 0);
        MixOne(table[64], wave, 65536, interpolate, pos, out);
        EXPECT_EQ(out, (std::vector<int32_t>{30, 11, 20})) << interpolate;
    }
}

TEST(MixVoices, InterpolatesWithAnArithmeticShift) {
    Wave wave{};
    wave[5] = 100;
    wave[6] = -101;
    VolumeTable table;
    ASSERT_TRUE(BuildVolumeTable(1.0f, table));
    // Halfway between index 5 and 6: (100 * 32768 - 101 * 32768) >> 16 is -32768 >> 16, which is
    // -1; a division would give 0.
    int32_t pos = 5 * 65536 + 32768;
    std::vector<int32_t> out(1, 0);
    MixOne(table[64], wave, 65536, true, pos, out);
    EXPECT_EQ(out[0], -1);  // -0.5 rounds down

    // Index 639 interpolates toward the copy of sample 0.
    wave[639] = 0;
    wave[0] = wave[640] = 64;
    // A quarter sample before the end is index 639 with fraction 49152, so the result is 64 *
    // 49152 / 65536 = 48.
    pos = waveLoopEnd - 16384;
    out.assign(1, 0);
    MixOne(table[64], wave, 65536, true, pos, out);
    EXPECT_EQ(out[0], 48);
}

TEST(MixVoices, CountZeroChangesNothing) {
    Wave wave{};
    wave.fill(50);
    VolumeTable table;
    ASSERT_TRUE(BuildVolumeTable(1.0f, table));
    int32_t pos = 12345;
    MixOne(table[64], wave, 47075, false, pos, {});
    EXPECT_EQ(pos, 12345);
}

// The run-length wrap against the per-sample model, for one to four voices
// with the steps of arbitrary periods at common rates, from arbitrary
// positions, in both modes, over several calls in a row (the phase carries).
TEST(MixVoices, MatchesThePerSampleModelOfEachVoiceAddedUp) {
    std::mt19937 rng(7);
    // The last two take the louder volumes past the 16-bit slopes of the
    // interpolating kernel, the softer ones not.
    const float gains[] = {1.0f, 0.37f, 3.0f, -2.5f, 200.0f, -255.5f};
    const int32_t rates[] = {8000, 22050, 44100, 48000, 96000};
    std::uniform_int_distribution<int32_t> period(113, 3424), volume(1, 64), count(0, 3000),
        start(0, waveLoopEnd), voiceCount(1, 4);
    for (int trial = 0; trial < 400; ++trial) {
        // Gain and mode cycle at different lengths, so each gain meets both modes: trial 0 takes
        // 1.0 plain and trial 6 takes it interpolated.
        const float gain = gains[trial % 6];
        const bool interpolate = trial % 4 >= 2;
        VolumeTable table;
        ASSERT_TRUE(BuildVolumeTable(gain, table));
        const int32_t voiceTotal = voiceCount(rng);
        std::vector<Wave> waves;
        std::vector<MixVoice> voices;
        std::vector<int32_t> volumes, modelPos;
        // All waves must be in place before a voice takes a pointer into one, since growing the
        // vector moves the arrays and would leave earlier pointers dangling.
        for (int32_t k = 0; k < voiceTotal; ++k) waves.push_back(RandomWave(rng));
        for (int32_t k = 0; k < voiceTotal; ++k) {
            volumes.push_back(volume(rng));
            voices.push_back({table[volumes.back()], waves[size_t(k)].data(),
                              ResampleStep(period(rng), rates[(trial + k) % 5]), start(rng)});
            modelPos.push_back(voices.back().pos);
        }
        // What `out` held before is overwritten.
        std::vector<int32_t> out(size_t(count(rng)), 3);
        std::vector<int32_t> model(out.size());
        for (int call = 0; call < 3; ++call) {
            MixVoices(voices, interpolate, out);
            std::fill(model.begin(), model.end(), 0);
            for (size_t k = 0; k < voices.size(); ++k) {
                ModelMix(waves[k].data(), volumes[k], gain, voices[k].step, interpolate,
                         modelPos[k], model);
            }
            ASSERT_EQ(out, model) << "trial " << trial << " call " << call;
            for (size_t k = 0; k < voices.size(); ++k)
                ASSERT_EQ(voices[k].pos, modelPos[k]) << trial;
        }
    }
}

// Where the per-sample model leaves a voice, from positions before, at and
// past the loop end, for steps below and above one waveform sample and
// steps that divide the loop, over counts that wrap never, once or many times.
TEST(AdvancePosition, EndsWhereThePerSampleModelEnds) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> step(1, waveLoopEnd - 1), slowStep(1, 65535),
        count(0, 5000);
    const Wave wave{};
    for (int trial = 0; trial < 3000; ++trial) {
        // Steps that divide the loop land on its end exactly.
        const int32_t divisors[] = {1, 2, 5, 640, 1280, 4096};
        // A fifth of the loop is 8388608, so from 0 the fifth step lands on waveLoopEnd itself and
        // must stay there rather than wrap to 0.
        const int32_t steps[] = {step(rng), slowStep(rng), waveLoopEnd / divisors[trial % 6]};
        const int32_t s = steps[trial % 3];
        // waveLoopEnd + s is the furthest a mixed run can leave a voice: its last sample was read
        // at waveLoopEnd or earlier, and one step was added after it.
        const int32_t starts[] = {0, waveLoopEnd, waveLoopEnd + s,
                                  std::uniform_int_distribution<int32_t>(0, waveLoopEnd)(rng)};
        const int32_t start = starts[trial % 4];
        // Every seventh trial advances by 0, 1 or 2 samples. With 0 a start beyond the loop end
        // must come back as it was, since the wrap belongs to the next sample.
        const int32_t n = trial % 7 == 0 ? trial % 3 : count(rng);
        std::vector<int32_t> out(static_cast<size_t>(n));
        int32_t pos = start;
        ModelMix(wave.data(), 0, 1.0f, s, false, pos, out);
        ASSERT_EQ(AdvancePosition(start, s, n), pos)
            << "start " << start << " step " << s << " count " << n;
    }
}

class MixChannelsTest : public ::testing::Test {
  protected:
    // Sets the sequencer directly instead of calling PlayModule, since these tests fill in the
    // channels by hand and call MixChannels themselves. The positions are shared by the whole
    // process and would otherwise carry over from an earlier test.
    void SetUp() override {
        ASSERT_EQ(driver.OpenMixer(44100, 16, 2, 1.0f), 1);
        driver.sequencer = &song;
        for (int32_t& p : mixPositions) p = 0;
    }
    // A constant waveform gives the same entry at any position and step, so the expected sum
    // depends only on volume and sample.
    void Voice(int c, int32_t volume, int32_t period, int8_t sample) {
        song.channels[c].outVolume = volume;
        song.channels[c].outPeriod = period;
        for (int8_t& s : song.channels[c].waveBuffer) s = sample;
    }
    // Declared before the driver, which holds a pointer to it, so it is destroyed after the
    // driver.
    Sequencer song;
    OfflineDriver driver;
};

TEST_F(MixChannelsTest, FourFullChannelsSpanMinus512To508) {
    for (int8_t sample : {int8_t(-128), int8_t(127)}) {
        for (int c = 0; c < 4; ++c) Voice(c, 64, 113 + 100 * c, sample);
        std::vector<int32_t> out(100, 0);
        int32_t* cursor = out.data();
        driver.MixChannels(100, cursor);
        EXPECT_EQ(cursor, out.data() + 100);
        // Full volume at gain 1 passes the sample through, so four channels give 4 * -128 = -512
        // and 4 * 127 = 508.
        EXPECT_EQ(out, std::vector<int32_t>(100, 4 * sample));
    }
}

TEST_F(MixChannelsTest, SilentOrPeriodlessChannelsKeepTheirPhase) {
    Voice(0, 64, 428, 1);
    Voice(1, 0, 428, 100);  // silent
    Voice(2, 40, 0, 100);   // no period handed over yet
    Voice(3, 64, 3424, 2);
    mixPositions[1] = 777;
    mixPositions[2] = 888;
    std::vector<int32_t> out(882, 0);
    int32_t* cursor = out.data();
    driver.MixChannels(882, cursor);
    EXPECT_EQ(out, std::vector<int32_t>(882, 3));
    EXPECT_EQ(mixPositions[0], 882 * 12428);
    EXPECT_EQ(mixPositions[1], 777);
    EXPECT_EQ(mixPositions[2], 888);
    EXPECT_EQ(mixPositions[3], 882 * 1553);

    // Unmuted, the channel resumes from where it stood.
    Voice(1, 64, 428, 0);
    song.channels[1].waveBuffer[0] = 5;  // index 777 >> 16 = 0
    out.assign(1, 0);
    cursor = out.data();
    driver.MixChannels(1, cursor);
    // Mixing here takes the nearest lower index; interpolating from 5 toward 0 at 777 / 65536
    // would give 4 instead of 5.
    EXPECT_EQ(out[0], 1 + 5 + 2);
    EXPECT_EQ(mixPositions[1], 777 + 12428);
}

TEST_F(MixChannelsTest, CountZeroMovesNeitherCursorNorPositions) {
    for (int c = 0; c < 4; ++c) Voice(c, 64, 113, 9);
    int32_t entry = 0;
    int32_t* cursor = &entry;
    driver.MixChannels(0, cursor);
    EXPECT_EQ(cursor, &entry);
    EXPECT_EQ(entry, 0);
    for (int32_t p : mixPositions) EXPECT_EQ(p, 0);
}

TEST(SoundDriverParams, AcceptOnlyTheirIdsAndChangeNothingOtherwise) {
    OfflineDriver driver;
    ASSERT_EQ(driver.SetFloatParam(GainParam, 2.0f), 1);
    // The gain takes effect on the table at once, without an open mixer: -128 * 2 = -256. The
    // later refusal of 300 has to leave both the gain and this table as they are.
    EXPECT_EQ(driver.volumeTable[64][0], -256);
    EXPECT_EQ(driver.SetFloatParam(InterpolateParam, 4.0f), 0);
    EXPECT_EQ(driver.SetFloatParam(GainParam, 300.0f), 0);  // table would overflow
    EXPECT_EQ(driver.SetIntParam(GainParam, 1), 0);
    EXPECT_EQ(driver.SetIntParam(InterpolateParam, 5), 1);

    float gain = 0.0f;
    int32_t interpolate = 0;
    EXPECT_EQ(driver.GetFloatParam(InterpolateParam, &gain), 0);
    EXPECT_EQ(driver.GetIntParam(GainParam, &interpolate), 0);
    EXPECT_EQ(gain, 0.0f);
    EXPECT_EQ(interpolate, 0);
    EXPECT_EQ(driver.GetFloatParam(GainParam, &gain), 1);
    EXPECT_EQ(driver.GetIntParam(InterpolateParam, &interpolate), 1);
    EXPECT_EQ(gain, 2.0f);
    EXPECT_EQ(interpolate, 5);
    EXPECT_EQ(driver.volumeTable[64][0], -256);
}

TEST(SoundDriverOpen, SizesTheBlockAndReportsWhatItCannotMix) {
    OfflineDriver driver;
    EXPECT_EQ(driver.interpolate, 0);
    EXPECT_EQ(driver.playing, 0);
    ASSERT_EQ(driver.OpenMixer(44100, 16, 2, 1.0f), 1);
    // A frame is a fiftieth of a second: 44100 / 50 = 882 entries, times 2.
    EXPECT_EQ(driver.BlockEntries(), 1764);
    EXPECT_EQ(driver.gain, 1.0f);
    EXPECT_EQ(driver.volumeTable[64][255], 127);

    struct Case {
        int32_t rate, frames;
        float gain;
    };
    // Rate 49 gives 49 / 50 = 0 entries per frame, and 20000 * 2^30 entries exceed 32 bits. The
    // driver was open before, so a refusal must also drop the earlier block.
    const Case refused[] = {{0, 2, 1.0f},
                            {49, 2, 1.0f},
                            {1000001, 2, 1.0f},
                            {44100, -1, 1.0f},
                            {1000000, 1 << 30, 1.0f}};
    for (const Case& c : refused) {
        EXPECT_EQ(driver.OpenMixer(c.rate, 16, c.frames, c.gain), 0) << c.rate << " " << c.frames;
        EXPECT_EQ(driver.mixBuffer, nullptr);
        EXPECT_EQ(driver.BlockEntries(), 0);
    }
    // A refused gain fails the open; the block itself was allocated.
    EXPECT_EQ(driver.OpenMixer(22050, 8, 1, 256.0f), 0);
    EXPECT_EQ(driver.BlockEntries(), 441);
    EXPECT_EQ(driver.Close(), 1);
    EXPECT_EQ(driver.mixBuffer, nullptr);
}

TEST(OfflineDriver, PlaysOnlyWithASequencer) {
    OfflineDriver driver;
    Sequencer song;
    EXPECT_EQ(driver.PlayModule(nullptr), 0);
    EXPECT_EQ(driver.playing, 0);
    EXPECT_EQ(driver.sequencer, nullptr);
    EXPECT_EQ(driver.PlayModule(&song), 1);
    EXPECT_EQ(driver.playing, 1);
    EXPECT_EQ(driver.sequencer, &song);
    EXPECT_EQ(driver.Halt(), 1);
    EXPECT_EQ(driver.playing, 0);
    EXPECT_EQ(driver.StartFeeder(), 0);
    EXPECT_EQ(driver.StopFeeder(), 1);
}

// Loads `file` into `song` with its own wave bank and starts the main song.
void LoadSong(Sequencer& song, const ModuleFile& file) {
    const std::vector<uint8_t> bytes = Serialize(file);
    song.AttachWaveBank(nullptr);
    ASSERT_EQ(song.LoadModule(bytes.data(), int32_t(bytes.size())), 1);
    ASSERT_EQ(song.StartSong(0), 1);
}

// Blocks of random modules at every tick rate, in both modes, against a
// second sequencer ticked by hand and mixed by the per-sample model: the
// tick comes before its samples, each tick mixes 882 / multiplier samples,
// the tail no tick reaches stays 0 and the phase runs on across blocks.
TEST(RenderBlock, MatchesTicksMixedByTheModel) {
    for (int32_t multiplier = 1; multiplier <= 4; ++multiplier) {
        for (int32_t interpolate = 0; interpolate <= 1; ++interpolate) {
            ModuleFile random = RandomValidModule(uint64_t(multiplier));
            random.tickMultiplier = multiplier;
            const ModuleFile files[] = {BusyModule(multiplier), random};
            for (const ModuleFile& file : files) {
                const bool busy = &file == &files[0];
                SCOPED_TRACE(testing::Message() << "multiplier " << multiplier << " interpolate "
                                                << interpolate << (busy ? " busy" : " random"));
                // Both start from the same file and must receive the same number of ticks,
                // RenderBlock ticking song and the loop below ticking reference.
                Sequencer song, reference;
                LoadSong(song, file);
                LoadSong(reference, file);
                OfflineDriver driver;
                ASSERT_EQ(driver.OpenMixer(44100, 16, 2, 1.0f), 1);
                driver.SetIntParam(InterpolateParam, interpolate);
                ASSERT_EQ(driver.PlayModule(&song), 1);
                // 882, 441, 294 or 220 samples; only the last does not divide evenly: 2 * 4 * 220
                // = 1760 of 1764 entries.
                const int32_t perTick = 882 / multiplier;
                int32_t positions[4] = {0, 65536 * 100, waveLoopEnd, 7};
                std::copy(std::begin(positions), std::end(positions), mixPositions);
                int32_t nonZero = 0;
                for (int block = 0; block < 100; ++block) {
                    driver.RenderBlock();
                    std::vector<int32_t> model(1764, 0);
                    for (int32_t t = 0; t < 2 * multiplier; ++t) {
                        reference.Tick();
                        for (int c = 0; c < 4; ++c) {
                            const Channel& ch = reference.channels[c];
                            // A skipped channel keeps its position, as in MixChannels; advancing
                            // it here would shift its phase for all later blocks.
                            if (ch.outVolume == 0 || ch.outPeriod == 0) continue;
                            ModelMix(
                                ch.waveBuffer, ch.outVolume, 1.0f,
                                ResampleStep(ch.outPeriod, 44100), interpolate != 0, positions[c],
                                std::span(model).subspan(size_t(t * perTick), size_t(perTick)));
                        }
                    }
                    const std::span<const int32_t> mixed = driver.MixBlock();
                    ASSERT_TRUE(std::equal(mixed.begin(), mixed.end(), model.begin(), model.end()))
                        << "block " << block;
                    nonZero += int32_t(std::count_if(model.begin(), model.end(),
                                                     [](int32_t v) { return v != 0; }));
                }
                for (int c = 0; c < 4; ++c) EXPECT_EQ(mixPositions[c], positions[c]);
                // More than 100000 of the 176400 entries must be non-zero, so agreement cannot
                // come from two silent mixes.
                if (busy) {
                    EXPECT_GT(nonZero, 100000);
                }
            }
        }
    }
}

TEST(RenderBlock, MultiplierFourLeavesFourZerosAtTheEndOfEveryBlock) {
    ModuleFile file = RandomValidModule(3);
    file.tickMultiplier = 4;
    Sequencer song;
    LoadSong(song, file);
    OfflineDriver driver;
    ASSERT_EQ(driver.OpenMixer(44100, 16, 2, 1.0f), 1);
    ASSERT_EQ(driver.PlayModule(&song), 1);
    for (int32_t& p : mixPositions) p = 0;
    for (int block = 0; block < 50; ++block) {
        std::fill_n(driver.mixBuffer.get(), 1764, 99);  // stale data must not survive into the tail
        driver.RenderBlock();
        const std::span<const int32_t> mixed = driver.MixBlock();
        EXPECT_EQ(std::vector<int32_t>(mixed.end() - 4, mixed.end()), std::vector<int32_t>(4, 0));
    }
}

// A driver with read positions of its own leaves the process-wide ones
// alone, and passing over blocks moves its positions as mixing them does:
// the blocks mixed after either are the same.
TEST(AdvanceBlock, MovesTheDriversOwnPositionsAsRenderBlockDoes) {
    for (int32_t multiplier = 1; multiplier <= 4; multiplier += 3) {
        for (int32_t interpolate = 0; interpolate <= 1; ++interpolate) {
            ModuleFile random = RandomValidModule(uint64_t(multiplier) + 5);
            random.tickMultiplier = multiplier;
            const ModuleFile files[] = {BusyModule(multiplier), random};
            for (const ModuleFile& file : files) {
                SCOPED_TRACE(testing::Message()
                             << "multiplier " << multiplier << " interpolate " << interpolate
                             << (&file == &files[0] ? " busy" : " random"));
                Sequencer mixedSong, passedSong;
                LoadSong(mixedSong, file);
                LoadSong(passedSong, file);
                OfflineDriver mixed, passed;
                int32_t mixedAt[4] = {0, 65536 * 100, waveLoopEnd, 7};
                int32_t passedAt[4] = {0, 65536 * 100, waveLoopEnd, 7};
                // The tuple turns each array into a pointer, so readPositions refers to mixedAt or
                // passedAt itself and the loop below can compare them after every block.
                for (auto [driver, song, at] :
                     {std::tuple{&mixed, &mixedSong, mixedAt}, {&passed, &passedSong, passedAt}}) {
                    ASSERT_EQ(driver->OpenMixer(22050, 16, 2, 1.0f), 1);
                    driver->SetIntParam(InterpolateParam, interpolate);
                    ASSERT_EQ(driver->PlayModule(song), 1);
                    driver->readPositions = at;
                }
                // Marker values in the shared positions; finding them intact at the end shows that
                // both drivers used their own.
                const int32_t global[4] = {1, 2, 3, 4};
                std::copy(std::begin(global), std::end(global), mixPositions);
                int32_t ticks = 0;
                for (int block = 0; block < 60; ++block) {
                    mixed.RenderBlock();
                    // The callback runs once per tick, so 60 blocks of 2 frames give 120 calls at
                    // multiplier 1 and 480 at 4.
                    passed.AdvanceBlock([&] { ++ticks; });
                    ASSERT_TRUE(std::equal(mixedAt, mixedAt + 4, passedAt)) << "block " << block;
                }
                EXPECT_EQ(ticks, 60 * 2 * multiplier);
                // Equal output here needs more than equal positions: the passed sequencer must
                // have been ticked as far as the mixed one.
                mixed.RenderBlock();
                passed.RenderBlock();
                EXPECT_TRUE(std::ranges::equal(mixed.MixBlock(), passed.MixBlock()));
                EXPECT_TRUE(std::equal(global, global + 4, mixPositions));
            }
        }
    }
}

TEST(RenderBlock, SequencerWithoutAModuleRendersSilence) {
    Sequencer song;
    OfflineDriver driver;
    ASSERT_EQ(driver.OpenMixer(44100, 16, 2, 1.0f), 1);
    ASSERT_EQ(driver.PlayModule(&song), 1);
    std::fill_n(driver.mixBuffer.get(), 1764, 5);
    driver.RenderBlock();
    const std::span<const int32_t> mixed = driver.MixBlock();
    EXPECT_TRUE(std::all_of(mixed.begin(), mixed.end(), [](int32_t v) { return v == 0; }));
}

}  // namespace
