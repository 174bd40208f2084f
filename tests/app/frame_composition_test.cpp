// RenderFrame's decisions, called directly on the layer's software display
// with the shell state set up by the test.
#include <gtest/gtest.h>

#include "app/frame_composition.h"
#include "effects/screen_layout.h"
#include "app/shell_state.h"
#include "display/display_device.h"
#include "effects/warp.h"
#include "platform/api.h"
#include "tests/support/test_display.h"

namespace {

class FrameComposition : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        mainWindow = StartTestDisplay("frame composition");
        ASSERT_NE(mainWindow, nullptr);
        BuildWarpTables();
        screenRect = RECT{0, 0, screenWidth, screenHeight};
        effectRect = RECT{0, 0, warpWindow.width, warpWindow.height};
    }
    static void TearDownTestSuite() {
        ReleaseDisplay();
        DestroyWindow(mainWindow);
    }
    void SetUp() override {
        warpState = warpStartState;
        pageTimerArmed = 1;  // keeps SetTimer out of these frames
    }
};

TEST(Random, FixedSequenceFromStateOne) {
    randomState = 1;
    EXPECT_EQ(DrawRandom(), 41);
    EXPECT_EQ(DrawRandom(), 18467);
    EXPECT_EQ(DrawRandom(), 6334);
}

// The cadence is read from the counters as the frame starts: the frame that
// reveals row 0 still updates at the fast cadence, a complete page needs 6.
TEST_F(FrameComposition, WarpDecisionTakesTheStartingValues) {
    const struct {
        int32_t counter, row;
        bool update;
    } cases[] = {{1, 319, false}, {2, 319, true}, {2, 0, true},  {2, -1, false},
                 {5, -1, false},  {6, -1, true},  {6, 10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "counter " << c.counter << " row " << c.row);
        warpFrameCounter = c.counter;
        revealRow = c.row;
        const uint16_t originY = warpState.originY;
        RenderFrame();
        EXPECT_EQ(warpState.originY != originY, c.update);
        EXPECT_EQ(warpFrameCounter, c.update ? 1 : c.counter + 1);
        EXPECT_EQ(revealRow, c.row >= 0 ? c.row - 1 : c.row);
    }
}

// One update moves every parameter, each wrapping in its width; zoom turns
// at both ends.
TEST_F(FrameComposition, WarpParametersAdvance) {
    const struct {
        int16_t zoom, step, nextZoom, nextStep;
    } cases[] = {{201, -1, 200, 1}, {1999, 1, 2000, -1}, {1200, -1, 1199, -1}, {200, 1, 201, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        warpState.zoom = c.zoom;
        warpState.zoomStep = c.step;
        warpState.angle = 0xFFFF;
        warpState.spin = 1;
        warpState.originY = 0xFF80;
        warpState.phase = 0;
        randomState = 1;  // next draw 41: spin is not drawn again
        warpFrameCounter = 2;
        revealRow = 100;
        RenderFrame();
        EXPECT_EQ(warpState.zoom, c.nextZoom);
        EXPECT_EQ(warpState.zoomStep, c.nextStep);
        EXPECT_EQ(warpState.originY, 0);      // wraps at 16 bits
        EXPECT_EQ(warpState.phase, 241 + 1);  // inside RenderWarp, then one more
        EXPECT_EQ(warpState.originX, 0x8000);
        EXPECT_EQ(warpState.angle, 0);  // 0xFFFF + 1
        EXPECT_EQ(warpState.spin, 1);
    }
}

}  // namespace
