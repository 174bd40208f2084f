// The real intro on the headless host, observed through quarn-tool capture:
// each test runs it in a fresh process and checks what reached the screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "intro_run.h"

namespace {

constexpr int revealFrames = textArea.height;
constexpr int timerFramesAt60 = 180;  // 3 s of virtual time

std::string Resource(const std::string& name) {
    return std::string(QUARN_SOURCE_DIR) + "/resources/" + name;
}

Frame FrameOf(const Picture& picture) {
    Frame frame;
    frame.pixels = picture.pixels;
    return frame;
}

// The warp shows only through the overlay's window; the sprite flashes inside
// it and is left out, so a change here means a warp update.
bool WarpUpdated(const Frame& before, const Frame& after) {
    return !RegionsEqual(before, after, warpWindow, spriteArea);
}

bool TextChanged(const Frame& before, const Frame& after) {
    return !RegionsEqual(before, after, textArea);
}

// Frame k (1-based, counted from a page start) updates the warp every second
// frame while the page is revealed and every sixth frame after.
bool WarpExpected(int k) { return k <= revealFrames ? k % 2 == 0 : (k - revealFrames) % 6 == 0; }

// Opaque sprite pixels (not the sprite key) all show at the sprite's place.
bool SpriteShown(const Frame& frame, const Picture& sprite, uint16_t key) {
    for (int y = 0; y < sprite.height; ++y) {
        for (int x = 0; x < sprite.width; ++x) {
            if (sprite.At(x, y) != key &&
                frame.At(spriteArea.left + x, spriteArea.top + y) != sprite.At(x, y))
                return false;
        }
    }
    return true;
}

// The text area with every canvas row y showing canvas row rowOf(y), keyed
// over the background restored under it.
template <typename RowOf>
std::vector<uint16_t> Composed(const PageImage& page, const Picture& background, RowOf rowOf) {
    std::vector<uint16_t> area(textArea.width * textArea.height);
    for (int y = 0; y < textArea.height; ++y) {
        for (int x = 0; x < textArea.width; ++x) {
            const uint16_t text = page.canvas[rowOf(y) * canvasSize + x];
            area[y * textArea.width + x] =
                text == page.key ? background.At(textArea.left + x, textArea.top + y) : text;
        }
    }
    return area;
}

std::vector<uint16_t> TextAreaOf(const Frame& frame) {
    std::vector<uint16_t> area;
    for (int y = textArea.top; y < textArea.Bottom(); ++y) {
        for (int x = textArea.left; x < textArea.Right(); ++x) area.push_back(frame.At(x, y));
    }
    return area;
}

class Layouts : public ::testing::TestWithParam<int> {};

// Outside the three animated regions every frame is the background picture,
// converted exactly into the primary's layout.
TEST_P(Layouts, BackgroundOutsideAnimatedRegions) {
    const int layout = GetParam();
    const Frame background = FrameOf(LoadPicture(Resource("background.gif"), layout));
    const RunResult run =
        RunCapture({"--frames", "60", "--pixel-format", std::to_string(layout)},
                   [&](int number, const Frame& frame) {
                       for (int y = 0; y < screenHeight; ++y) {
                           for (int x = 0; x < screenWidth; ++x) {
                               if (warpWindow.Contains(x, y) || textArea.Contains(x, y)) continue;
                               ASSERT_EQ(frame.At(x, y), background.At(x, y))
                                   << "frame " << number << " at " << x << "," << y;
                           }
                       }
                   });
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.frameCount, 60);
}

INSTANTIATE_TEST_SUITE_P(Capture, Layouts, ::testing::Values(565, 555));

// Warp cadence of the first page and of the second, the sprite's, and the
// page change 3 s of virtual time after the first frame with no row left.
TEST(Capture, CadencesOverTwoPages) {
    const Picture sprite = LoadPicture(Resource("sprite.gif"), 565);
    const uint16_t spriteKey = sprite.At(0, 0);
    Frame previous = FrameOf(LoadPicture(Resource("background.gif"), 565));
    Frame complete;
    int pageStart = 1, pageChanges = 0;
    bool spriteExpected = false;
    std::vector<int> warpMismatches, spriteMismatches;
    const int frames = 321 + timerFramesAt60 + 40;
    const RunResult run =
        RunCapture({"--frames", std::to_string(frames)}, [&](int n, const Frame& frame) {
            if (n == 321) complete = frame;
            if (n > 321 && pageChanges == 0 && TextChanged(complete, frame)) {
                pageStart = n;
                ++pageChanges;
            }
            const bool warp = WarpExpected(n - pageStart + 1);
            if (WarpUpdated(previous, frame) != warp) warpMismatches.push_back(n);
            // Drawn on every twentieth frame, painted over by the next warp update.
            spriteExpected = n % 20 == 0 || (spriteExpected && !warp);
            if (SpriteShown(frame, sprite, spriteKey) != spriteExpected)
                spriteMismatches.push_back(n);
            previous = frame;
        });
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    ASSERT_EQ(run.frameCount, frames);
    EXPECT_EQ(pageChanges, 1);
    EXPECT_EQ(pageStart, 321 + timerFramesAt60);
    EXPECT_TRUE(warpMismatches.empty())
        << "first wrong warp cadence at frame " << warpMismatches.front();
    EXPECT_TRUE(spriteMismatches.empty())
        << "first wrong sprite at frame " << spriteMismatches.front();
}

// Frame k of a page holds the page's final rows from 320 - k down; above
// them row 320 - k is stretched upwards, its key pixels showing the
// background restored under it (nothing of an earlier frame survives).
TEST(Capture, RevealFromTheBottomOverRestoredBackground) {
    const std::vector<Frame> frames = CaptureFrames(revealFrames + 1);
    const Picture background = LoadPicture(Resource("background.gif"), 565);
    const PageImage page = DrawPage(1, 565);
    for (int k = 1; k <= revealFrames + 1; ++k) {
        const int row = std::max(revealFrames - k, 0);
        const auto expected = Composed(page, background, [row](int y) { return std::max(y, row); });
        ASSERT_TRUE(TextAreaOf(frames[k - 1]) == expected) << "frame " << k;
    }
}

// Four pages, then the first again, each shown complete as drawn.
TEST(Capture, PagesCycleBackToTheFirst) {
    const int fps = 10;
    const int pageFrames = revealFrames + 3 * fps;  // reveal, then the timer
    const Picture background = LoadPicture(Resource("background.gif"), 565);
    std::vector<int> shownPages;
    const RunResult run = RunCapture(
        {"--frames", std::to_string(4 * pageFrames + revealFrames + 1), "--fps",
         std::to_string(fps)},
        [&](int n, const Frame& frame) {
            if (n % pageFrames != revealFrames + 1) return;
            const std::vector<uint16_t> shown = TextAreaOf(frame);
            int page = 0;
            for (int p = 1; p <= 4 && page == 0; ++p) {
                if (shown == Composed(DrawPage(p, 565), background, [](int y) { return y; }))
                    page = p;
            }
            shownPages.push_back(page);
        });
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(shownPages, (std::vector<int>{1, 2, 3, 4, 1}));
}

struct Ending {
    RunResult run;
    std::map<std::string, std::vector<std::string>> report;
    std::string Get(const std::string& key) const {
        const auto found = report.find(key);
        return found == report.end() || found->second.empty() ? "(none)" : found->second.front();
    }
};

Ending RunToTheEnd(std::vector<std::string> arguments) {
    const std::string reportFile = ScratchPath("report");
    arguments.insert(arguments.end(), {"--report", reportFile});
    Ending ending;
    ending.run = RunCapture(arguments);
    ending.report = ReadReport(reportFile);
    std::remove(reportFile.c_str());
    return ending;
}

// Escape (sent by capture after the last frame) or a left-button release
// ends the intro through its own shutdown: display given back, the feeder
// thread ended, exit code 0. Other keys and the button press do nothing.
TEST(Capture, EscapeAndLeftButtonReleaseEndTheIntro) {
    const struct {
        std::vector<std::string> inputs;
        int presented;
    } cases[] = {
        {{}, 100},
        {{"--input", "30:space", "--input", "40:lbuttondown"}, 100},
        {{"--input", "60:lbuttonup"}, 60},
        {{"--input", "45:escape"}, 45},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"--frames", "100"};
        arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
        const Ending ending = RunToTheEnd(arguments);
        SCOPED_TRACE(::testing::PrintToString(c.inputs));
        EXPECT_EQ(ending.run.frameCount, c.presented);
        EXPECT_EQ(ending.run.exitCode, c.presented == 100 ? 0 : 1) << ending.run.errorOutput;
        EXPECT_EQ(ending.Get("exit_code"), "0");
        EXPECT_EQ(ending.Get("presented_frames"), std::to_string(c.presented));
        EXPECT_EQ(ending.Get("display_released"), "1");
        EXPECT_EQ(ending.Get("threads_left_asleep"), "0");
        EXPECT_EQ(ending.Get("cursor_hidden"), "1");
        EXPECT_EQ(ending.report.count("message_box"), 0u);
        EXPECT_EQ(ending.report.count("beep"), 0u);
    }
}

// While another application is active no frame is rendered, but the clock
// and the music go on: the capture shows the last frame still, as a screen
// would, and back in front the intro resumes where it stopped.
TEST(Capture, DeactivationPausesFramesButNotMusic) {
    const std::string plainAudio = ScratchPath("plain.wav"),
                      pausedAudio = ScratchPath("paused.wav");
    std::vector<Frame> plain, paused;
    const RunResult plainRun = RunCapture({"--frames", "200", "--audio", plainAudio},
                                          [&](int, const Frame& f) { plain.push_back(f); });
    const Ending pausedRun = RunToTheEnd({"--frames", "200", "--audio", pausedAudio, "--input",
                                          "80:deactivate", "--input", "180:activate"});
    ASSERT_EQ(plainRun.exitCode, 0) << plainRun.errorOutput;
    ASSERT_EQ(pausedRun.run.exitCode, 0) << pausedRun.run.errorOutput;
    EXPECT_EQ(pausedRun.Get("presented_frames"), "100");
    const RunResult again =
        RunCapture({"--frames", "200", "--input", "80:deactivate", "--input", "180:activate"},
                   [&](int, const Frame& f) { paused.push_back(f); });
    ASSERT_EQ(paused.size(), plain.size());
    for (size_t i = 0; i < paused.size(); ++i) {
        const size_t shown = i < 80 ? i : i < 180 ? 79 : i - 100;
        ASSERT_TRUE(paused[i].pixels == plain[shown].pixels) << "frame " << i + 1;
    }
    EXPECT_EQ(ReadWavSamples(pausedAudio), ReadWavSamples(plainAudio));
    std::remove(plainAudio.c_str());
    std::remove(pausedAudio.c_str());
}

// Each display start-up step refused in turn: one box with the result in
// eight hex digits, everything released, exit code 0, no frame. Waiting for
// the feeder thread, which was never started, would never end.
TEST(Capture, RefusedDisplayStepShowsTheResultAndEnds) {
    const struct {
        int step;
        const char* result;
    } cases[] = {
        {1, "80004005"}, {2, "88760245"}, {3, "8876008c"}, {4, "00000001"}, {5, "887601c2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const Ending ending = RunToTheEnd({"--frames", "1", "--fail-display-step",
                                           std::to_string(c.step), "--fail-result", c.result});
        EXPECT_EQ(ending.run.frameCount, 0);
        EXPECT_EQ(ending.run.exitCode, 1);
        EXPECT_EQ(ending.Get("exit_code"), "0");
        EXPECT_EQ(ending.Get("presented_frames"), "0");
        EXPECT_EQ(ending.Get("clock_frames"), "0");
        EXPECT_EQ(ending.Get("display_released"), "1");
        EXPECT_EQ(ending.Get("threads_left_asleep"), "0");
        const auto boxes = ending.report.find("message_box");
        ASSERT_NE(boxes, ending.report.end());
        EXPECT_EQ(boxes->second,
                  (std::vector<std::string>{std::string("ERROR: Direct Draw Init Failed (") +
                                            c.result + ")"}));
    }
}

// What the device played: silence for the one block (40 ms) in which it
// starts dry, then the module as rendered offline, block for block.
TEST(Capture, AudioIsTheRenderedModule) {
    const std::string audio = ScratchPath("audio.wav");
    const RunResult run = RunCapture({"--frames", "300", "--audio", audio});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::vector<int16_t> played = ReadWavSamples(audio);
    std::remove(audio.c_str());
    const int blockSamples = 1764;
    ASSERT_EQ(played.size(), size_t{300 * 44100 / 60});  // cut to the picture's 5 s
    const std::vector<int16_t> rendered =
        RenderModule(static_cast<int>((played.size() + blockSamples - 1) / blockSamples));
    ASSERT_TRUE(std::all_of(played.begin(), played.begin() + blockSamples,
                            [](int16_t s) { return s == 0; }));
    ASSERT_TRUE(std::equal(played.begin() + blockSamples, played.end(), rendered.begin()));
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](int16_t s) { return s != 0; }));
}

}  // namespace
