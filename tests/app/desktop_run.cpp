/*
 * Runs the program on an X server started for it, judges it by screenshots and drives it with
 * xdotool. The server comes first because the program needs its display name; if it fails, no
 * program is started, so Started() has to be checked before the run is used. Waiting is done by
 * polling: ShotWhen takes shots until a condition holds, and ExpectPictureAt gives it a comparison
 * with the background, so a test can press a key and wait for the picture that follows.
 */
#include "desktop_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/x_server.h"

using namespace std::chrono_literals;

std::string Screen::Spec() const {
    return std::to_string(width) + "x" + std::to_string(height) + "x24";
}

// Repeating the high bits makes full intensity come out full: red 31 gives 248 + 7 = 255, and red
// 16 gives 128 + 4 = 132.
Rgb Widened(uint16_t c) {
    return {(c >> 11) << 3 | (c >> 13), (c >> 5 & 63) << 2 | (c >> 9 & 3),
            (c & 31) << 3 | (c >> 2 & 7)};
}

const Picture& Background() {
    static const Picture background =
        LoadPicture(std::string(QUARN_SOURCE_DIR) + "/resources/background.gif", 565);
    return background;
}

bool Still(int x, int y) { return !warpWindow.Contains(x, y) && !textArea.Contains(x, y); }

bool Steady(const Picture& background, int x, int y) {
    const bool warp = x >= 390 && x < 636 && y >= 2 && y < 245;
    const bool text = x >= 19 && x < 341 && y >= 139 && y < 461;
    if (warp || text) return false;
    // Beyond the frame's edge the filter repeats the edge.
    const auto at = [&](int px, int py) {
        return background.At(std::clamp(px, 0, screenWidth - 1),
                             std::clamp(py, 0, screenHeight - 1));
    };
    // A blend of equal colours is that colour, so with all nine pixels the same the filter's
    // weights do not matter.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (at(x + dx, y + dy) != at(x, y)) return false;
    return true;
}

int Mismatches(const Shot& shot, Area area, const Picture& background) {
    // The size is checked before At() indexes the pixels. As -1 is never 0, a bad shot cannot pass
    // for a match.
    if (shot.rgb.size() != size_t(shot.width) * shot.height * 3 || shot.rgb.empty()) return -1;
    int wrong = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = shot.At(x, y);
            const bool inside =
                x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
            if (!inside) {
                wrong += p[0] != 0 || p[1] != 0 || p[2] != 0;
                continue;
            }
            // Maps the output pixel's centre to the frame pixel under it. For 1024 columns, offset
            // 1 gives 1.5 * 640 / 1024 = 0.94, so column 0, and offset 2 gives 1.56, so column 1.
            const int sx = int((x - area.x + 0.5) * screenWidth / area.w);
            const int sy = int((y - area.y + 0.5) * screenHeight / area.h);
            if (!Steady(background, sx, sy)) continue;
            const Rgb c = Widened(background.At(sx, sy));
            wrong +=
                std::abs(p[0] - c.r) > 2 || std::abs(p[1] - c.g) > 2 || std::abs(p[2] - c.b) > 2;
        }
    }
    return wrong;
}

DesktopRun::DesktopRun(Screen screen, std::vector<std::string> arguments,
                       std::vector<std::string> environment)
    : screen_(screen) {
    display_ = StartServer(server_, screen.Spec());
    if (display_.empty()) return;
    arguments.insert(arguments.begin(), QUARN_BINARY);
    // Leaks are not looked for: the X client libraries keep allocations
    // to the end; the program's own are checked headless.
    for (const char* v : {"SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"})
        environment.push_back(v);
    environment.push_back("DISPLAY=" + display_);
    intro_ = std::make_unique<ChildProcess>(
        arguments, ProcessOptions{.output = Stdout::discard, .environment = environment});
}

Shot DesktopRun::TakeShot() {
    std::string error;
    Shot shot{screen_.width, screen_.height, Screenshot(display_, error)};
    EXPECT_FALSE(shot.rgb.empty()) << error;
    return shot;
}

// Stops early when the program has ended or a shot fails, rather than polling out the 20 s. The
// shot returned need not match, so callers that depend on a match must check their own result.
Shot DesktopRun::ShotWhen(const std::function<bool(const Shot&)>& matches) {
    Shot shot;
    WaitUntil(
        [&] {
            if (!intro_->Running()) return true;
            shot = TakeShot();
            return shot.rgb.empty() || matches(shot);
        },
        20s, 500ms);
    EXPECT_TRUE(intro_->Running()) << "it ended by itself: " << intro_->ErrorOutput();
    return shot;
}

void DesktopRun::ExpectPictureAt(Area area) {
    int wrong = -1;
    ShotWhen([&](const Shot& shot) {
        wrong = Mismatches(shot, area, Background());
        return wrong == 0;
    });
    EXPECT_EQ(wrong, 0) << "picture not at " << area.x << "," << area.y << " " << area.w << "x"
                        << area.h;
}

ProcessResult DesktopRun::Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> line{"/usr/bin/env", "DISPLAY=" + display_, "/usr/bin/timeout", "10",
                                  "/usr/bin/xdotool"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return RunProcess(line);
}

void DesktopRun::Key(const std::string& key) {
    const ProcessResult run = Xdotool({"key", key});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
}

// Takes the first visible window with a name. A failed ASSERT here leaves only this helper, and
// the calling test goes on.
void DesktopRun::KeyToWindow(const std::string& key) {
    const ProcessResult window = Xdotool({"search", "--onlyvisible", "--name", "."});
    ASSERT_EQ(window.exitCode, 0) << window.errorOutput;
    const ProcessResult run =
        Xdotool({"key", "--window", window.output.substr(0, window.output.find('\n')), key});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
}

void DesktopRun::FocusAway() {
    const ProcessResult root = Xdotool({"search", "--maxdepth", "0", ""});
    ASSERT_EQ(root.exitCode, 0) << root.errorOutput;
    const ProcessResult run =
        Xdotool({"windowfocus", root.output.substr(0, root.output.find('\n'))});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
}

// The key goes to whatever has the focus, so after FocusAway a test has to send Escape with
// KeyToWindow instead.
void DesktopRun::ExpectEscapeEnds() {
    Key("Escape");
    EXPECT_EQ(intro_->WaitFor(10s), 0) << intro_->ErrorOutput();
}

// Works only while a test is running, since GoogleTest has no current test info outside one.
std::string DesktopRun::Name() {
    return std::to_string(getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
}
