// The desktop program's options from the three sources, and the scaling
// arithmetic they choose between.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/sdl/options.h"
#include "platform/sdl/presentation.h"

namespace {

using platform::DesktopOptions;
using platform::Scaling;

// Each member has a default, so a case can list just the leading ones: {{"-h"}} gives one argument
// and leaves the environment and the file empty.
struct Sources {
    std::vector<std::string> arguments = {};
    std::map<std::string, std::string> environment = {};
    std::string file = {};
};

// The options, or "error: " and the message.
std::string Parse(const Sources& given, DesktopOptions& options) {
    // Both kinds of outcome come back as one string, so a test compares a request and a failure in
    // the same way. The options are filled in through the reference and are worth reading only
    // after "run".
    platform::OptionSources sources;
    sources.arguments = given.arguments;
    // A name that is not in the map gives null, while one set to "" gives a pointer to an empty
    // string, so the parser can tell the two apart. The pointers lead into the caller's map, which
    // outlives the parse.
    sources.environment = [&](const char* name) {
        const auto found = given.environment.find(name);
        return found == given.environment.end() ? nullptr : found->second.c_str();
    };
    sources.fileName = "quarn.ini";
    sources.fileText = given.file;
    try {
        switch (platform::ParseOptions(sources, options)) {
        case platform::OptionRequest::help:
            return "help";
        case platform::OptionRequest::version:
            return "version";
        case platform::OptionRequest::run:
            return "run";
        }
    } catch (const platform::OptionError& e) {
        return std::string("error: ") + e.what();
    }
    // Reached only if ParseOptions returns a value outside the three cases; no test expects this
    // text, so it would show up as a failure.
    return "?";
}

// Puts every option a case can set into one line, so a single comparison also catches a setting
// that changed when it should not have.
std::string Describe(const DesktopOptions& o) {
    // Indexed by the numeric value of Scaling, so the names must stand in the order of the
    // enumerators: a new or moved one needs the same change here.
    const char* scalings[] = {"integer", "fit", "stretch"};
    return std::string(o.fullScreen ? "fullscreen" : "window") + " " + scalings[int(o.scaling)] +
           " x" + std::to_string(o.windowScale) + (o.vsync ? " vsync" : " no-vsync") + " display" +
           std::to_string(o.display) + (o.mute ? " mute" : "");
}

TEST(DesktopOptions, CommandLineOverEnvironmentOverFile) {
    struct Case {
        const char* what;
        Sources sources;
        const char* expected;
    };
    // Sources are merged setting by setting, not as wholes. In the case of the environment over
    // the file, QUARN_SCALE replaces the file's stretch with integer, yet the file's window = on
    // survives because no variable speaks for it.
    const Case cases[] = {
        {"defaults", {}, "fullscreen fit x0 vsync display0"},
        {"every option on the command line",
         {{"--window", "--scale", "stretch", "--window-scale", "3", "--vsync", "off", "--display",
           "1", "--mute"}},
         "window stretch x3 no-vsync display1 mute"},
        {"name=value forms",
         {{"--scale=integer", "--window-scale=2", "--vsync=off"}},
         "fullscreen integer x2 no-vsync display0"},
        {"the last of the command line wins",
         {{"--window", "--fullscreen", "--scale", "integer"}},
         "fullscreen integer x0 vsync display0"},
        {"every setting in the file",
         {{},
          {},
          "window = on\nscale=stretch\nwindow-scale = 4\nvsync = no\ndisplay = 2\nmute = yes\n"},
         "window stretch x4 no-vsync display2 mute"},
        {"comments, blank lines, spaces and CRLF in the file",
         {{}, {}, "# mine\r\n\r\n  ; old\r\n\tscale =  integer \r\nwindow = true"},
         "window integer x0 vsync display0"},
        {"every setting in the environment",
         {{},
          {{"QUARN_WINDOW", "1"},
           {"QUARN_SCALE", "integer"},
           {"QUARN_WINDOW_SCALE", "2"},
           {"QUARN_VSYNC", "false"},
           {"QUARN_DISPLAY", "3"},
           {"QUARN_MUTE", "on"}}},
         "window integer x2 no-vsync display3 mute"},
        {"the environment over the file",
         {{}, {{"QUARN_SCALE", "integer"}}, "scale = stretch\nwindow = on\n"},
         "window integer x0 vsync display0"},
        {"the command line over the environment",
         {{"--fullscreen", "--scale", "fit"}, {{"QUARN_WINDOW", "on"}, {"QUARN_SCALE", "integer"}}},
         "fullscreen fit x0 vsync display0"},
        {"an empty variable counts as unset",
         {{}, {{"QUARN_SCALE", ""}}, "scale = stretch"},
         "fullscreen stretch x0 vsync display0"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that nothing set by an earlier case can pass for a default
        // or a parsed value.
        DesktopOptions options;
        EXPECT_EQ(Parse(c.sources, options), "run") << c.what;
        EXPECT_EQ(Describe(options), c.expected) << c.what;
    }
}

// A message starts with the place the user has to correct: the option as typed, the variable's
// name, or the settings file with its line. Names and values are checked in all three sources.
TEST(DesktopOptions, AWrongNameOrValueIsNamedWhereverItIs) {
    struct Case {
        Sources sources;
        const char* expected;
    };
    const Case cases[] = {
        {{{"--scale", "big"}}, "--scale: 'big' is not one of integer, fit, stretch"},
        {{{"--scale"}}, "--scale needs a value"},
        {{{"--window-scale", "0"}}, "--window-scale: '0' is not a whole number from 1 to 16"},
        {{{"--window-scale=17"}}, "--window-scale: '17' is not a whole number from 1 to 16"},
        {{{"--window-scale", "2x"}}, "--window-scale: '2x' is not a whole number from 1 to 16"},
        {{{"--window-scale", "+2"}}, "--window-scale: '+2' is not a whole number from 1 to 16"},
        {{{"--display", "-1"}}, "--display: '-1' is not a whole number from 0 to 63"},
        {{{"--display", "99999999999"}},
         "--display: '99999999999' is not a whole number from 0 to 63"},
        {{{"--vsync", "maybe"}}, "--vsync: 'maybe' is not on or off"},
        {{{"--bogus"}}, "unknown option '--bogus' (quarn --help lists them)"},
        {{{"--window=on"}}, "unknown option '--window=on' (quarn --help lists them)"},
        {{{"-w"}}, "unexpected argument '-w' (quarn --help lists the options)"},
        {{{"fit"}}, "unexpected argument 'fit' (quarn --help lists the options)"},
        {{{}, {{"QUARN_MUTE", "perhaps"}}}, "QUARN_MUTE: 'perhaps' is not on or off"},
        {{{}, {{"QUARN_WINDOW_SCALE", "big"}}},
         "QUARN_WINDOW_SCALE: 'big' is not a whole number from 1 to 16"},
        {{{}, {}, "scale = fit\nscael = fit\n"}, "quarn.ini, line 2: unknown setting 'scael'"},
        {{{}, {}, "[quarn]\n"}, "quarn.ini, line 1: not a 'name = value' line"},
        {{{}, {}, "\n\nwindow = sometimes"},
         "quarn.ini, line 3: window: 'sometimes' is not on or off"},
        // Overridden later, still wrong.
        {{{"--scale", "fit"}, {}, "scale = big"},
         "quarn.ini, line 1: scale: 'big' is not one of integer, fit, stretch"},
    };
    for (const Case& c : cases) {
        DesktopOptions options;
        // Parse adds the prefix, so a case that is wrongly accepted yields "run" and fails here
        // too.
        EXPECT_EQ(Parse(c.sources, options), std::string("error: ") + c.expected);
    }
}

// Someone who asks for help must get it even when the rest is broken: here a bad option stands
// before --help and the file text is no valid line either.
TEST(DesktopOptions, HelpAndVersionWinOverAnythingWrong) {
    DesktopOptions options;
    EXPECT_EQ(Parse({{"--bogus", "--help"}, {}, "broken"}, options), "help");
    EXPECT_EQ(Parse({{"-h"}}, options), "help");
    EXPECT_EQ(Parse({{"--scale", "big", "--version"}}, options), "version");
    // Only fragments are looked for, so the wording and layout of the help may change as long as
    // each option, the file name and the variable prefix are still mentioned.
    const std::string help = platform::OptionsHelp();
    for (const char* option :
         {"--window", "--fullscreen", "--scale integer|fit|stretch", "--window-scale N",
          "--vsync on|off", "--display N", "--mute", "--help", "--version", "quarn.ini", "QUARN_"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// An absolute XDG_CONFIG_HOME is taken first, then .config under HOME. A relative XDG_CONFIG_HOME
// is passed over as if unset, and with neither variable the path is empty.
TEST(DesktopOptions, TheSettingsFileIsFoundUnderTheConfigurationFolder) {
    // The map is taken by value and lives until the call returns, so the pointers handed to
    // SettingsFilePath stay valid while it works.
    const auto path = [](std::map<std::string, std::string> variables) {
        return platform::SettingsFilePath([&](const char* name) {
            const auto found = variables.find(name);
            return found == variables.end() ? nullptr : found->second.c_str();
        });
    };
    EXPECT_EQ(path({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}), "/c/quarn/quarn.ini");
    EXPECT_EQ(path({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}),
              "/h/.config/quarn/quarn.ini");
    EXPECT_EQ(path({{"HOME", "/h"}}), "/h/.config/quarn/quarn.ini");
    EXPECT_EQ(path({}), "");

    // The process id keeps test processes that run at the same time from sharing the file; the
    // first check below needs it not to exist yet.
    const std::string file = testing::TempDir() + "quarn_options_" + std::to_string(getpid());
    EXPECT_EQ(platform::ReadSettingsFile(file), "") << "a missing file is no file";
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before it is read back.
    std::ofstream(file) << "mute = on\n";
    EXPECT_EQ(platform::ReadSettingsFile(file), "mute = on\n");
    std::remove(file.c_str());
}

TEST(Presentation, EachScalingPlacesTheFrame) {
    struct Case {
        Scaling scaling;
        int width, height;
        SDL_Rect area;
        int prescaleX, prescaleY;  // 0: no filtered step
    };
    // For fit, the smaller of the two ratios sets the size: 1366x768 gives 768/480 = 1.6, so the
    // frame is 1024 wide and starts at (1366 - 1024) / 2 = 171. The prescale is the ratio rounded
    // up, here 2, and 2.25 becomes 3. Stretch does this per axis: 1366/640 is about 2.13, so 3
    // across and 2 down. Where both ratios are whole, as in 1280x480, no filtered step is needed.
    const Case cases[] = {
        {Scaling::integer, 1366, 768, {363, 144, 640, 480}, 0, 0},
        {Scaling::integer, 320, 240, {0, 0, 320, 240}, 0, 0},  // nearest below 1
        {Scaling::fit, 1366, 768, {171, 0, 1024, 768}, 2, 2},
        {Scaling::fit, 1920, 1080, {240, 0, 1440, 1080}, 3, 3},
        {Scaling::fit, 1280, 1000, {0, 20, 1280, 960}, 0, 0},  // a whole factor
        {Scaling::fit, 1000, 1000, {0, 125, 1000, 750}, 2, 2},
        {Scaling::fit, 320, 240, {0, 0, 320, 240}, 1, 1},
        {Scaling::stretch, 1366, 768, {0, 0, 1366, 768}, 3, 2},
        {Scaling::stretch, 1280, 480, {0, 0, 1280, 480}, 0, 0},
        {Scaling::stretch, 400, 900, {0, 0, 400, 900}, 1, 2},
    };
    for (const Case& c : cases) {
        const platform::Placement got =
            platform::PlaceFrame(c.scaling, c.width, c.height, 640, 480);
        // The fifth number is the filtered flag, derived from the prescale: a case with 0 there
        // expects an unfiltered placement.
        const std::vector<int> expected{c.area.x,         c.area.y,    c.area.w,   c.area.h,
                                        c.prescaleX != 0, c.prescaleX, c.prescaleY};
        // Without a filtered step the prescale factors are read as 0, so the test does not depend
        // on what PlaceFrame leaves in them.
        const std::vector<int> placed{got.area.x,
                                      got.area.y,
                                      got.area.w,
                                      got.area.h,
                                      got.filtered,
                                      got.filtered ? got.prescaleX : 0,
                                      got.filtered ? got.prescaleY : 0};
        EXPECT_EQ(placed, expected) << int(c.scaling) << " " << c.width << "x" << c.height;
    }
    // The largest whole factor at which 640x480 fits both ways, and at least 1. On 1920x1080 a
    // factor of 2 needs 1280x960 and fits, while 3 needs 1440 lines; on 2560x1440 those 1440 lines
    // fit exactly.
    EXPECT_EQ(platform::LargestWindowScale(1366, 768, 640, 480), 1);
    EXPECT_EQ(platform::LargestWindowScale(1920, 1080, 640, 480), 2);
    EXPECT_EQ(platform::LargestWindowScale(2560, 1440, 640, 480), 3);
    EXPECT_EQ(platform::LargestWindowScale(600, 400, 640, 480), 1);
}

}  // namespace
