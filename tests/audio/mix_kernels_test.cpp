#include "audio/mix_kernels.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <type_traits>
#include <vector>

#include "tests/support/differential.h"

namespace {

// The kernels of one form, fast or plain.
struct Kernels {
    decltype(&IndexChangeSamples) indexChangeSamples;
    decltype(&RunningSum) runningSum;
    decltype(&AddInterpolated) addInterpolated;
    decltype(&AddInterpolatedSlopes) addInterpolatedSlopes;
    decltype(&AddInterpolatedSlopePair) addInterpolatedSlopePair;
    decltype(&RunningSumWithSlopePair) runningSumWithSlopePair;
};
constexpr Kernels fast{&IndexChangeSamples,       &RunningSum,
                       &AddInterpolated,          &AddInterpolatedSlopes,
                       &AddInterpolatedSlopePair, &RunningSumWithSlopePair};
constexpr Kernels plain{&scalar::IndexChangeSamples,       &scalar::RunningSum,
                        &scalar::AddInterpolated,          &scalar::AddInterpolatedSlopes,
                        &scalar::AddInterpolatedSlopePair, &scalar::RunningSumWithSlopePair};

enum class Kernel { runningSum, interpolated, slopes, slopePair, runningSumWithSlopePair };

// One voice's changes (a second one's for the pairs: the first's reversed,
// at a position and step of its own) and the mix they add to.
struct Voices {
    Kernel kernel;
    std::vector<int32_t> change, slope, out, samples;
    std::vector<int16_t> narrow, other;
    uint32_t pos, step, otherPos, otherStep;
    bool operator==(const Voices&) const = default;
    friend void PrintTo(const Voices& v, std::ostream* out) {
        *out << "kernel " << int(v.kernel) << ", length " << v.out.size() << ", levels "
             << testing::PrintToString(v.out) << ", sums " << testing::PrintToString(v.change)
             << ", samples " << testing::PrintToString(v.samples);
    }
};

// Every length up to a few vectors (the tails included), sparse changes as
// the mixer writes them and dense ones, any 16-bit changes for the slope
// kernels (their sums wrap alike in both forms).
Voices RandomVoices(std::mt19937& rng, int trial) {
    std::uniform_int_distribution<int32_t> level(-32767, 32767), length(0, 53);
    std::uniform_int_distribution<uint32_t> pos(0, 640u << 16), step(1, 65535);
    const size_t n = size_t(length(rng));
    const Kernel kinds[] = {Kernel::runningSum, Kernel::interpolated, Kernel::slopes,
                            Kernel::slopePair, Kernel::runningSumWithSlopePair};
    Voices v{};
    v.kernel = kinds[trial % 5];
    for (auto* values : {&v.change, &v.slope, &v.out, &v.samples}) values->resize(n);
    v.narrow.resize(n);
    for (size_t j = 0; j < n; ++j) {
        const bool set = trial % 2 == 0 || rng() % 5 == 0;
        v.change[j] = set ? level(rng) : 0;
        v.slope[j] = set ? level(rng) : 0;
        v.out[j] = level(rng);
        v.narrow[j] = int16_t(v.slope[j] * 2);
    }
    v.other.assign(v.narrow.rbegin(), v.narrow.rend());
    v.pos = pos(rng), v.step = step(rng), v.otherPos = pos(rng), v.otherStep = step(rng);
    return v;
}

// The samples where the index moves, from the mixer's perIndex and start
// for the voice's position and step, then the voice's kernel. The adding
// kernels must leave their changes zero.
void Mix(const Kernels& k, Voices& v) {
    const double perIndex = 65536.0 / v.step;
    const double start = (double((v.pos >> 16) << 16) - double(v.pos) - 0.5) / v.step + 1;
    k.indexChangeSamples(perIndex, start, v.samples);
    const SlopeChanges first{v.narrow, v.pos, v.step}, second{v.other, v.otherPos, v.otherStep};
    const auto cleared = [](const auto& changes) {
        EXPECT_EQ(changes, std::decay_t<decltype(changes)>(changes.size())) << "changes left";
    };
    switch (v.kernel) {
    case Kernel::runningSum:
        k.runningSum(v.change);
        break;  // in place
    case Kernel::interpolated:
        k.addInterpolated(v.change, v.slope, v.pos, v.step, v.out.data());
        cleared(v.change);
        cleared(v.slope);
        break;
    case Kernel::slopes:
        k.addInterpolatedSlopes(first, v.out.data());
        cleared(v.narrow);
        break;
    case Kernel::slopePair:
        k.addInterpolatedSlopePair(first, second, v.out.data());
        cleared(v.narrow);
        cleared(v.other);
        break;
    case Kernel::runningSumWithSlopePair:  // `out` as level changes
        k.runningSumWithSlopePair(first, second, v.out.data());
        cleared(v.narrow);
        cleared(v.other);
        break;
    }
}

TEST(MixKernels, MatchThePlainLoops) {
    ExpectSameAsScalar(
        12, 2000, RandomVoices, [](Voices& v) { Mix(fast, v); }, [](Voices& v) { Mix(plain, v); });
}

}  // namespace
