#include "audio/mix_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The running-sum kernels the target uses against the plain loops, over
// random changes, positions and steps and every length up to a few vectors
// (the tails included); the adding kernels must leave their changes zero.
TEST(MixKernels, MatchThePlainLoops) {
    std::mt19937 rng(12);
    std::uniform_int_distribution<int32_t> level(-32767, 32767), length(0, 53);
    std::uniform_int_distribution<uint32_t> pos(0, 640u << 16), step(1, 65535);
    for (int trial = 0; trial < 2000; ++trial) {
        const size_t n = size_t(length(rng));
        std::vector<int32_t> change(n), slope(n), out(n);
        for (size_t j = 0; j < n; ++j) {
            // Sparse changes as the mixer writes them, dense ones too.
            const bool set = trial % 2 == 0 || rng() % 5 == 0;
            change[j] = set ? level(rng) : 0;
            slope[j] = set ? level(rng) : 0;
            out[j] = level(rng);
        }
        const uint32_t p = pos(rng), s = step(rng);
        // The samples where the index moves, from the mixer's perIndex and
        // start for this position and step.
        std::vector<int32_t> samples(n), samples2(n);
        const double perIndex = 65536.0 / s;
        const double start = (double((p >> 16) << 16) - double(p) - 0.5) / s + 1;
        IndexChangeSamples(perIndex, start, samples);
        scalar::IndexChangeSamples(perIndex, start, samples2);
        ASSERT_EQ(samples, samples2) << "trial " << trial;
        std::vector<int32_t> change2 = change, slope2 = slope, out2 = out;
        const std::vector<int32_t> zeros(n);
        if (trial % 3 == 0) {
            // In place: the changes become the levels.
            RunningSum(change);
            scalar::RunningSum(change2);
            out = change;
            out2 = change2;
            change.assign(n, 0);
            change2.assign(n, 0);
        } else if (trial % 3 == 1) {
            AddInterpolated(change, slope, p, s, out.data());
            scalar::AddInterpolated(change2, slope2, p, s, out2.data());
            EXPECT_EQ(slope, zeros);
            EXPECT_EQ(slope2, zeros);
        } else {
            // Any 16-bit changes: their sums wrap alike in both.
            std::vector<int16_t> narrow(n), narrow2(n);
            for (size_t j = 0; j < n; ++j) narrow[j] = narrow2[j] = int16_t(slope[j] * 2);
            if (trial % 4 < 2) {
                AddInterpolatedSlopes({narrow, p, s}, out.data());
                scalar::AddInterpolatedSlopes({narrow2, p, s}, out2.data());
            } else {
                // A second voice of its own position and step, its changes
                // those of the first reversed.
                std::vector<int16_t> other(narrow.rbegin(), narrow.rend()), other2 = other;
                const uint32_t p2 = pos(rng), s2 = step(rng);
                if (trial % 8 < 4) {
                    AddInterpolatedSlopePair({narrow, p, s}, {other, p2, s2}, out.data());
                    scalar::AddInterpolatedSlopePair({narrow2, p, s}, {other2, p2, s2},
                                                     out2.data());
                } else {
                    // `out` as level changes, summed in the same pass.
                    RunningSumWithSlopePair({narrow, p, s}, {other, p2, s2}, out.data());
                    scalar::RunningSumWithSlopePair({narrow2, p, s}, {other2, p2, s2}, out2.data());
                }
                EXPECT_EQ(other, std::vector<int16_t>(n));
                EXPECT_EQ(other2, std::vector<int16_t>(n));
            }
            EXPECT_EQ(narrow, std::vector<int16_t>(n));
            EXPECT_EQ(narrow2, std::vector<int16_t>(n));
            change.assign(n, 0);
            change2.assign(n, 0);
        }
        ASSERT_EQ(out, out2) << "trial " << trial << " length " << n;
        EXPECT_EQ(change, zeros);
        EXPECT_EQ(change2, zeros);
    }
}

}  // namespace
