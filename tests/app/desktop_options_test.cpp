// The quarn binary's options as a user gives them: on an X server of its own,
// each scaling in full screen, windows of whole factors, F11 and Alt+Enter
// both ways and the Escape exit, checked on screenshots; settings it warns
// about and goes on; and the refusals, before anything starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/stat.h>

#include "desktop_run.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/x_server.h"

namespace {

using namespace std::chrono_literals;

// One run of the table below. The last two members have defaults, so a row that plays sound and
// writes nothing to stderr can stop after the area.
struct Case {
    const char* name;
    Screen screen;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string settingsFile;  // quarn.ini's text; empty: none
    // In screen pixels, with everything outside it black. On 1366x768 the integer factor is 1, so
    // the picture sits at (1366 - 640) / 2 = 363 and (768 - 480) / 2 = 144; fit gives 768 * 640 /
    // 480 = 1024 columns from (1366 - 1024) / 2 = 171.
    Area area;
    bool mute = false;
    std::string errors = "";  // all the program writes to stderr
};

// Named in test output by its name alone.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DesktopScaling : public testing::TestWithParam<Case> {};

TEST_P(DesktopScaling, ThePictureIsWhereTheOptionsPutIt) {
    QUARN_NEEDS_XVFB();
    const Case& c = GetParam();
    // Both paths hold the process id and the test's name, so runs of the suite side by side do not
    // read or delete each other's files.
    const std::string config = ScratchPath("config-" + DesktopRun::Name());
    const std::string audioFile = ScratchPath("audio-" + DesktopRun::Name() + ".raw");
    std::vector<std::string> environment = c.environment;
    // XDG_CONFIG_HOME keeps the user's own quarn.ini out of the run. SDL's disk driver writes
    // sound to a file instead of a device, so whether that file exists tells later whether the
    // program opened sound.
    environment.insert(environment.end(), {"XDG_CONFIG_HOME=" + config, "SDL_AUDIODRIVER=disk",
                                           "SDL_DISKAUDIOFILE=" + audioFile});
    if (!c.settingsFile.empty()) {
        std::filesystem::create_directories(config + "/quarn");
        std::ofstream(config + "/quarn/quarn.ini") << c.settingsFile;
    }
    {
        // The block ends the run, and with it the program and server objects, before the sound
        // file is looked for and the scratch files are removed.
        DesktopRun run(c.screen, c.arguments, environment);
        ASSERT_TRUE(run.Started()) << "Xvfb or the program did not start";
        run.ExpectPictureAt(c.area);
        run.ExpectEscapeEnds();
        std::string errors = c.errors;
        for (size_t at; (at = errors.find("INI")) != std::string::npos;)
            errors.replace(at, 3, config + "/quarn/quarn.ini");
        EXPECT_EQ(run.Intro().ErrorOutput(), errors);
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
             {320, 60, 1280, 960}},
        // No such mode on Xvfb: scaled over the desktop's.
        Case{"ExclusiveFullScreenWithoutTheMode",
             {1366, 768},
             {"--fullscreen-mode=exclusive"},
             {},
             "",
             {171, 0, 1024, 768},
             false,
             "quarn: the display offers no 640x480 mode; the picture is scaled to its own\n"},
        Case{"ADisplayThatIsNotThereFromTheEnvironment",
             {1366, 768},
             {"--scale=integer"},
             {"QUARN_DISPLAY=1"},
             "",
             {363, 144, 640, 480},
             false,
             "quarn: warning: display 1 does not exist; there is one: 0 (1366x768); display 0 is "
             "used\n"},
        Case{"WarnedAboutSettingsAndRunning",
             {1366, 768},
             {},
             {"QUARN_VSYNC=sometimes"},
             "[quarn]\nScale = Integer\nscael = fit\nwindow = sometimes\n",
             {363, 144, 640, 480},
             false,
             "quarn: warning: INI, line 1: sections are not used, '[quarn]' skipped\n"
             "quarn: warning: INI, line 3: unknown setting 'scael' skipped\n"
             "quarn: warning: INI, line 4: window: 'sometimes' is not on or off; the default is "
             "used\n"
             "quarn: warning: QUARN_VSYNC: 'sometimes' is not on or off; the default is used\n"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The full-screen window's size comes from --window-scale even when the
// program starts full screen.
TEST(DesktopKeys, F11AndAltEnterSwitchBetweenWindowAndFullScreen) {
    QUARN_NEEDS_XVFB();
    // The four switches use each key once to leave full screen and once to return, so both keys
    // are tested in both directions. Each wait for the picture has to come before the next key,
    // since what a key does depends on the state it finds.
    DesktopRun run({1920, 1080}, {"--window-scale", "1"}, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(run.Started()) << "Xvfb or the program did not start";
    run.ExpectPictureAt({240, 0, 1440, 1080});  // fit, the default
    run.Key("F11");
    run.ExpectPictureAt({640, 300, 640, 480});
    run.Key("alt+Return");
    run.ExpectPictureAt({240, 0, 1440, 1080});
    run.Key("alt+Return");
    run.ExpectPictureAt({640, 300, 640, 480});
    run.Key("F11");
    run.ExpectPictureAt({240, 0, 1440, 1080});
    run.ExpectEscapeEnds();
}

// Without a display every run ends at once, so each source's mistakes show
// in what the program says and its exit status: the command line refuses
// with one line and 2 before anything opens; the settings file and the
// environment warn, one line each, and the program goes on to report the
// display that could not start and end with 1. No message of SDL or the
// libraries under it is shown. --help and --version read no settings.
TEST(DesktopRefusals, EachSourceSaysWhatIsWrongInOneLine) {
    namespace fs = std::filesystem;
    const std::string config = ScratchPath("config-refusals-" + std::to_string(getpid()));
    const std::string ini = config + "/quarn/quarn.ini";
    // Follows the warnings in rows that get as far as opening the display, which shows that the
    // program went on after them.
    const std::string noDisplay = "ERROR: Direct Draw Init Failed (88760208)\n";
    struct Run {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::function<void()> makeFile;
        int exitCode;
        std::string errors;
    };
    // Makes a function for makeFile to run later, when the row's turn comes. The text is captured
    // by copy because the argument is a temporary that is gone by then; the path outlives the
    // table and is captured by reference.
    const auto file = [&](const std::string& text) {
        return [&, text] { std::ofstream(ini) << text; };
    };
    // The row with both --scale=big and a bad file expects only the command line's error, so a
    // refusal comes without the file's warning. Control characters in a value must come back as
    // text: an escape as \x1b, a newline as \x0a, which keeps the message on one line. For --help
    // and --version the path holds things that reading would trip over: /dev/zero never ends, and
    // opening a pipe to read blocks until there is a writer.
    const Run runs[] = {
        {{"--scale", "big"},
         {},
         {},
         2,
         "quarn: --scale: 'big' is not one of integer, fit, stretch\n"},
        {{"--bogus"}, {}, {}, 2, "quarn: unknown option '--bogus' (quarn --help lists them)\n"},
        {{"--scale", "\x1b[2J"},
         {},
         {},
         2,
         "quarn: --scale: '\\x1b[2j' is not one of integer, fit, stretch\n"},
        {{"--window=maybe"}, {}, {}, 2, "quarn: --window: 'maybe' is not on or off\n"},
        {{"--scale=big"},
         {},
         file("scale = huge\n"),
         2,
         "quarn: --scale: 'big' is not one of integer, fit, stretch\n"},
        {{}, {}, {}, 1, noDisplay},
        {{},
         {"QUARN_WINDOW_SCALE=0"},
         {},
         1,
         "quarn: warning: QUARN_WINDOW_SCALE: '0' is not a whole number from 1 to 16; the "
         "default is used\n" +
             noDisplay},
        {{},
         {"QUARN_SCALE=a\nb"},
         {},
         1,
         "quarn: warning: QUARN_SCALE: 'a\\x0ab' is not one of integer, fit, stretch; the "
         "default is used\n" +
             noDisplay},
        {{"--window"},
         {},
         file("# mine\nscale = huge\n"),
         1,
         "quarn: warning: " + ini +
             ", line 2: scale: 'huge' is not one of integer, fit, stretch; the default is used\n" +
             noDisplay},
        {{},
         {},
         [&] { fs::create_directory(ini); },
         1,
         "quarn: warning: " + ini + ": not a regular file; settings skipped\n" + noDisplay},
        {{},
         {},
         [&] { mkfifo(ini.c_str(), 0600); },
         1,
         "quarn: warning: " + ini + ": not a regular file; settings skipped\n" + noDisplay},
        {{"--version"}, {}, [&] { fs::create_directory(ini); }, 0, ""},
        {{"--version"}, {}, [&] { fs::create_symlink("/dev/zero", ini); }, 0, ""},
        {{"--help"}, {}, [&] { mkfifo(ini.c_str(), 0600); }, 0, ""},
        {{"--help"},
         {},
         [&] {
             std::ofstream(ini) << "window = on\n";
             fs::permissions(ini, fs::perms::none);
         },
         0,
         ""},
    };
    for (const Run& r : runs) {
        // The row before may have left a directory, pipe or link at the path, so each starts from
        // an empty folder. That folder must exist before makeFile runs, which creates only the
        // last part of the path.
        fs::remove_all(config);
        fs::create_directories(config + "/quarn");
        if (r.makeFile) r.makeFile();
        // env takes its -u options first, then assignments, then the program. Removing DISPLAY and
        // WAYLAND_DISPLAY keeps the run off the desktop of whoever starts the tests; the row's own
        // assignments come last and so win over the ones here.
        std::vector<std::string> command{"/usr/bin/env",
                                         "-u",
                                         "DISPLAY",
                                         "-u",
                                         "WAYLAND_DISPLAY",
                                         "XDG_RUNTIME_DIR=",
                                         "SDL_AUDIODRIVER=dummy",
                                         "XDG_CONFIG_HOME=" + config};
        command.insert(command.end(), r.environment.begin(), r.environment.end());
        command.push_back(QUARN_BINARY);
        command.insert(command.end(), r.arguments.begin(), r.arguments.end());
        const ProcessResult run = RunProcess(command);
        EXPECT_EQ(run.exitCode, r.exitCode) << r.errors;
        EXPECT_EQ(run.errorOutput, r.errors);
        if (r.exitCode == 0) {
            EXPECT_FALSE(run.output.empty());
        }
    }
    fs::remove_all(config);
}

// The same missing display given by QUARN_DISPLAY only draws a warning in the table above; on the
// command line it is refused with 2. Displays count from 0, so 1 is one past the only display.
TEST(DesktopRefusals, ADisplayThatIsNotThereIsRefused) {
    QUARN_NEEDS_XVFB();
    std::unique_ptr<ChildProcess> server;
    const std::string display = StartServer(server);
    ASSERT_FALSE(display.empty()) << "Xvfb did not come up";
    // Run to its end directly, not through DesktopRun, since the program is expected to stop by
    // itself without a picture or an Escape.
    const ProcessResult run =
        RunProcess({"/usr/bin/env", "DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
                    "ASAN_OPTIONS=detect_leaks=0", QUARN_BINARY, "--display", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errorOutput, "quarn: display 1 does not exist; there is one: 0 (640x480)\n");
}

TEST(DesktopRefusals, HelpAndVersionPrintAndEndWithZero) {
    const ProcessResult version = RunProcess({QUARN_BINARY, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "quarn " QUARN_VERSION "\n");
    const ProcessResult help = RunProcess({QUARN_BINARY, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Only the first line is fixed, so options can be added to the help without changing the test.
    EXPECT_TRUE(help.output.starts_with("Usage: quarn [OPTIONS]\n")) << help.output;
}

}  // namespace
