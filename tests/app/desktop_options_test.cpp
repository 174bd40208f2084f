// The quarn binary's options as a user gives them: on an X server of its own
// (no window manager, so a window stays where the program puts it), each
// scaling in full screen, windows of whole factors, Alt+Enter both ways and
// the Escape exit, checked on screenshots; and the refusals, before
// anything starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/x_server.h"
#include "intro_run.h"

namespace {

using namespace std::chrono_literals;

struct Area {
    int x, y, w, h;
};

// Background pixels whose whole neighbourhood has their colour, so that
// nearest and filtered scaling must both show it, away from the warp window
// and the text, which move.
bool Steady(const Picture& background, int x, int y) {
    const bool warp = x >= 390 && x < 636 && y >= 2 && y < 245;
    const bool text = x >= 19 && x < 341 && y >= 139 && y < 461;
    if (warp || text) return false;
    // Beyond the frame's edge the filter repeats the edge.
    const auto at = [&](int px, int py) {
        return background.At(std::clamp(px, 0, screenWidth - 1),
                             std::clamp(py, 0, screenHeight - 1));
    };
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (at(x + dx, y + dy) != at(x, y)) return false;
    return true;
}

// How far a screenshot is from the background drawn at `area` on black:
// pixels outside the area that are not black, plus steady pixels inside
// that are off by more than the rounding of a filter. -1: wrong size.
int Mismatches(const std::vector<uint8_t>& rgb, int width, int height, Area area,
               const Picture& background) {
    if (rgb.size() != size_t(width) * height * 3) return -1;
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            const bool inside =
                x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
            if (!inside) {
                wrong += p[0] != 0 || p[1] != 0 || p[2] != 0;
                continue;
            }
            const int sx = int((x - area.x + 0.5) * screenWidth / area.w);
            const int sy = int((y - area.y + 0.5) * screenHeight / area.h);
            if (!Steady(background, sx, sy)) continue;
            const uint16_t c = background.At(sx, sy);
            const int r = (c >> 11) << 3 | (c >> 13), g = (c >> 5 & 63) << 2 | (c >> 9 & 3),
                      b = (c & 31) << 3 | (c >> 2 & 7);
            wrong += std::abs(p[0] - r) > 2 || std::abs(p[1] - g) > 2 || std::abs(p[2] - b) > 2;
        }
    }
    return wrong;
}

struct Screen {
    int width, height;
    std::string Spec() const {
        return std::to_string(width) + "x" + std::to_string(height) + "x24";
    }
};

// The intro on a server of its own; stopped with Escape by the test.
class DesktopRun {
  public:
    DesktopRun(Screen screen, std::vector<std::string> arguments,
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

    bool Started() const { return intro_ != nullptr && intro_->Started(); }

    // Polls screenshots until the picture is at `area`, for at most 20 s (a
    // loaded machine starts slowly).
    void ExpectPictureAt(Area area) {
        const Picture background =
            LoadPicture(std::string(QUARN_SOURCE_DIR) + "/resources/background.gif", 565);
        int wrong = -1;
        std::string error;
        WaitUntil(
            [&] {
                if (!intro_->Running()) return true;
                const std::vector<uint8_t> shot = Screenshot(display_, error);
                wrong = shot.empty()
                            ? -1
                            : Mismatches(shot, screen_.width, screen_.height, area, background);
                return shot.empty() || wrong == 0;
            },
            20s, 500ms);
        ASSERT_TRUE(intro_->Running()) << "it ended by itself: " << intro_->ErrorOutput();
        ASSERT_TRUE(error.empty()) << error;
        EXPECT_EQ(wrong, 0) << "picture not at " << area.x << "," << area.y << " " << area.w << "x"
                            << area.h;
    }

    void Key(const std::string& key) {
        const ProcessResult run =
            RunProcess({"/usr/bin/env", "DISPLAY=" + display_, "/usr/bin/xdotool", "key", key});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    }

    void ExpectEscapeEnds() {
        Key("Escape");
        EXPECT_EQ(intro_->WaitFor(10s), 0) << intro_->ErrorOutput();
    }

    static std::string Name() {
        return std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
    }

  private:
    Screen screen_;
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
    std::unique_ptr<ChildProcess> intro_;
};

struct Case {
    const char* name;
    Screen screen;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string settingsFile;  // quarn.ini's text; empty: none
    Area area;
    bool mute = false;
};

// Named in test output by its name alone.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DesktopScaling : public testing::TestWithParam<Case> {};

TEST_P(DesktopScaling, ThePictureIsWhereTheOptionsPutIt) {
    ASSERT_EQ(access("/usr/bin/Xvfb", X_OK), 0)
        << "Xvfb is missing (scripts/install-deps.sh test installs it)";
    const Case& c = GetParam();
    const std::string config = ScratchPath("config-" + DesktopRun::Name());
    const std::string audioFile = ScratchPath("audio-" + DesktopRun::Name() + ".raw");
    std::vector<std::string> environment = c.environment;
    environment.insert(environment.end(), {"XDG_CONFIG_HOME=" + config, "SDL_AUDIODRIVER=disk",
                                           "SDL_DISKAUDIOFILE=" + audioFile});
    if (!c.settingsFile.empty()) {
        std::filesystem::create_directories(config + "/quarn");
        std::ofstream(config + "/quarn/quarn.ini") << c.settingsFile;
    }
    {
        DesktopRun run(c.screen, c.arguments, environment);
        ASSERT_TRUE(run.Started()) << "Xvfb or the program did not start";
        run.ExpectPictureAt(c.area);
        run.ExpectEscapeEnds();
    }
    EXPECT_EQ(std::filesystem::exists(audioFile), !c.mute) << "the sound device opened or not";
    std::filesystem::remove_all(config);
    std::remove(audioFile.c_str());
}

// 1366 × 768 is 1.6 times the frame high; 1920 × 1080 2.25.
INSTANTIATE_TEST_SUITE_P(
    Xvfb, DesktopScaling,
    testing::Values(
        Case{
            "IntegerFullScreen", {1366, 768}, {"--scale", "integer"}, {}, "", {363, 144, 640, 480}},
        Case{"FitFullScreen",
             {1366, 768},
             {"--scale=fit", "--display", "0"},
             {},
             "",
             {171, 0, 1024, 768}},
        Case{"StretchMutedWithoutVsync",
             {1366, 768},
             {"--vsync", "off", "--mute"},
             {"QUARN_SCALE=stretch"},
             "",
             {0, 0, 1366, 768},
             true},
        Case{"WindowAtTheLargestFactorThatFits",
             {1920, 1080},
             {"--window"},
             {},
             "",
             {320, 60, 1280, 960}},
        Case{"WindowFromTheFileFactorFromTheEnvironment",
             {1920, 1080},
             {},
             {"QUARN_WINDOW_SCALE=1"},
             "window = on\nwindow-scale = 2\n",
             {640, 300, 640, 480}},
        Case{"FullScreenOnTheCommandLineOverTheFile",
             {1920, 1080},
             {"--fullscreen"},
             {},
             "window = on\nscale = integer\n",
             {320, 60, 1280, 960}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(DesktopKeys, AltEnterSwitchesBetweenWindowAndFullScreen) {
    ASSERT_EQ(access("/usr/bin/Xvfb", X_OK), 0)
        << "Xvfb is missing (scripts/install-deps.sh test installs it)";
    DesktopRun run({1920, 1080}, {"--window", "--window-scale", "1"}, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(run.Started()) << "Xvfb or the program did not start";
    run.ExpectPictureAt({640, 300, 640, 480});
    run.Key("alt+Return");
    run.ExpectPictureAt({240, 0, 1440, 1080});  // fit, the default
    run.Key("alt+Return");
    run.ExpectPictureAt({640, 300, 640, 480});
    run.ExpectEscapeEnds();
}

// The refusals come before any window or device: one line, exit 2, and
// nothing of the intro (which would at least report the missing display).
TEST(DesktopRefusals, AWrongOptionFileOrVariableEndsWithOneLineAndExitTwo) {
    const std::string config = ScratchPath("config-refusals-" + std::to_string(getpid()));
    std::filesystem::create_directories(config + "/quarn");
    std::ofstream(config + "/quarn/quarn.ini") << "# mine\nscale = huge\n";
    const std::string ini = config + "/quarn/quarn.ini";
    struct Refusal {
        std::vector<std::string> command;
        std::string message;
    };
    const std::string quarn = QUARN_BINARY;
    const Refusal refusals[] = {
        {{quarn, "--scale", "big"}, "--scale: 'big' is not one of integer, fit, stretch"},
        {{quarn, "--bogus"}, "unknown option '--bogus' (quarn --help lists them)"},
        {{"/usr/bin/env", "QUARN_WINDOW_SCALE=0", quarn},
         "QUARN_WINDOW_SCALE: '0' is not a whole number from 1 to 16"},
        {{"/usr/bin/env", "XDG_CONFIG_HOME=" + config, quarn},
         ini + ", line 2: scale: 'huge' is not one of integer, fit, stretch"},
    };
    for (const Refusal& r : refusals) {
        std::vector<std::string> command{"/usr/bin/env", "-u", "DISPLAY", "-u", "XDG_CONFIG_HOME"};
        command.insert(command.end(), r.command.begin(), r.command.end());
        const ProcessResult run = RunProcess(command);
        EXPECT_EQ(run.exitCode, 2) << r.message;
        EXPECT_EQ(run.errorOutput, "quarn: " + r.message + "\n");
    }
    std::filesystem::remove_all(config);
}

TEST(DesktopRefusals, ADisplayThatIsNotThereIsRefused) {
    ASSERT_EQ(access("/usr/bin/Xvfb", X_OK), 0)
        << "Xvfb is missing (scripts/install-deps.sh test installs it)";
    std::unique_ptr<ChildProcess> server;
    const std::string display = StartServer(server);
    ASSERT_FALSE(display.empty()) << "Xvfb did not come up";
    const ProcessResult run =
        RunProcess({"/usr/bin/env", "DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
                    "ASAN_OPTIONS=detect_leaks=0", QUARN_BINARY, "--display", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errorOutput, "quarn: display 1 does not exist (there are 0 to 0)\n");
}

TEST(DesktopRefusals, HelpAndVersionPrintAndEndWithZero) {
    const ProcessResult version = RunProcess({QUARN_BINARY, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "quarn " QUARN_VERSION "\n");
    const ProcessResult help = RunProcess({QUARN_BINARY, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.starts_with("Usage: quarn [OPTIONS]\n")) << help.output;
}

}  // namespace
