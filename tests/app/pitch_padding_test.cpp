// The intro on surfaces whose rows are padded, as some drivers pad them:
// every frame must be the one it shows on tight rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intro_run.h"

namespace {

// Long enough for the pictures, a run of warp updates and reveal rows.
constexpr int frameCount = 90;

TEST(Capture, PaddedPitchesLeaveEveryFrameBitIdentical) {
    const std::vector<Frame> tight = CaptureFrames(frameCount, {"--pitch-padding", "0"});
    for (const char* padding : {"2", "64"}) {
        SCOPED_TRACE(std::string("padding ") + padding);
        int differing = 0;
        const RunResult run = RunCapture(
            {"--frames", std::to_string(frameCount), "--pitch-padding", padding},
            [&](int number, const Frame& frame) {
                differing += frame.pixels != tight[static_cast<size_t>(number - 1)].pixels;
            });
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ(run.frameCount, frameCount);
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
