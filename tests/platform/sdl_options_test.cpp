// The desktop program's options from the three sources, and the scaling
// arithmetic they choose between.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sdl/options.h"
#include "platform/sdl/presentation.h"

namespace {

using platform::DesktopOptions;
using platform::Scaling;

// The members are filled by position, so their order matters to the tables below:
// `{{"--fullscreen=off"}}` sets the arguments alone. The default initialisers let a case leave out
// the sources behind the last one it needs.
struct Sources {
    std::vector<std::string> arguments = {};
    std::map<std::string, std::string> environment = {};
    std::string file = {};
};

// "run", "help", "version" or "error: " and the message; the warnings
// behind it, one per line.
std::string Parse(const Sources& given, DesktopOptions& options) {
    platform::OptionSources sources;
    sources.arguments = given.arguments;
    // A null pointer stands for an unset variable, which differs from one set to an empty string.
    // The pointers reach into the strings of `given.environment`, so the map has to stay unchanged
    // until ParseOptions returns.
    sources.environment = [&](const char* name) {
        const auto found = given.environment.find(name);
        return found == given.environment.end() ? nullptr : found->second.c_str();
    };
    // Warnings about the file start with this name, so the expected texts below read `quarn.ini,
    // line N: ...`.
    sources.fileName = "quarn.ini";
    sources.fileText = given.file;
    // An OptionError becomes an ordinary outcome string, so refusals can sit in tables like the
    // rest. An exception of another type passes through and fails the test.
    try {
        const platform::ParsedOptions parsed = platform::ParseOptions(sources, options);
        // Indexed by the numeric value of `parsed.request`, so the order has to match the
        // enumerators, and a new request needs its word here or the lookup runs past the end.
        const char* requests[] = {"run", "help", "version"};
        std::string outcome = requests[int(parsed.request)];
        // Warnings are part of the outcome, so a test that expects plain "run", "help" or
        // "version" also checks that there were none.
        for (const std::string& warning : parsed.warnings) outcome += "\nwarning: " + warning;
        return outcome;
    } catch (const platform::OptionError& e) {
        return std::string("error: ") + e.what();
    }
}

// Puts the settings into one line, so a single comparison also catches a setting that changed when
// it should have kept its default. Exclusive mode, mute and keep-running show up only when set,
// while the others are always written. The defaults give `fullscreen fit sharp x0 vsync display0`;
// x0 can't be asked for, as the option takes 1 to 16.
std::string Describe(const DesktopOptions& o) {
    // In the order of the Scaling enumerators, whose value is the index.
    const char* scalings[] = {"integer", "fit", "stretch"};
    return std::string(o.fullScreen ? "fullscreen" : "window") + " " + scalings[int(o.scaling)] +
           " " + platform::FilterName(o.filter) +
           (o.fullScreenMode == platform::FullScreenMode::exclusive ? " exclusive" : "") + " x" +
           std::to_string(o.windowScale) + (o.vsync ? " vsync" : " no-vsync") + " display" +
           std::to_string(o.display) + (o.mute ? " mute" : "") +
           (o.keepRunning ? " keep-running" : "");
}

// Precedence is settled setting by setting, not source by source. With `scale = stretch` and
// `window = on` in the file and QUARN_SCALE=integer in the environment, the result is `window
// integer`: the scale is overridden, the window from the file stays.
TEST(DesktopOptions, CommandLineOverEnvironmentOverFile) {
    struct Case {
        const char* what;
        Sources sources;
        const char* expected;
    };
    // `--window` and `--fullscreen` act on the same setting from opposite sides. That is why
    // `--fullscreen=off` gives a window, the later of the two wins on one command line, and
    // `--fullscreen` overrides QUARN_WINDOW=on.
    const Case cases[] = {
        {"defaults", {}, "fullscreen fit sharp x0 vsync display0"},
        {"every option on the command line",
         {{"--window", "--scale", "stretch", "--filter", "crt", "--fullscreen-mode", "exclusive",
           "--window-scale", "3", "--vsync", "off", "--display", "1", "--mute", "--keep-running"}},
         "window stretch crt exclusive x3 no-vsync display1 mute keep-running"},
        {"name=value forms, flags among them",
         {{"--scale=integer", "--window-scale=2", "--vsync=off", "--window=on", "--mute=no",
           "--keep-running=yes", "--filter=bilinear"}},
         "window integer bilinear x2 no-vsync display0 keep-running"},
        {"--fullscreen=off is a window",
         {{"--fullscreen=off"}},
         "window fit sharp x0 vsync display0"},
        {"values in any case",
         {{"--filter", "CRT", "--vsync=Off"},
          {{"QUARN_MUTE", "Yes"}},
          "Scale = Fit\nWINDOW = ON\n"},
         "window fit crt x0 no-vsync display0 mute"},
        {"the last of the command line wins",
         {{"--window", "--fullscreen", "--scale", "integer"}},
         "fullscreen integer sharp x0 vsync display0"},
        {"every setting in the file",
         {{},
          {},
          "window = on\nscale=stretch\nfilter = nearest\nfullscreen-mode = exclusive\n"
          "window-scale = 4\nvsync = no\ndisplay = 2\nmute = yes\nkeep-running = on\n"},
         "window stretch nearest exclusive x4 no-vsync display2 mute keep-running"},
        {"comments, blank lines, spaces and CRLF in the file",
         {{}, {}, "# mine\r\n\r\n  ; old\r\n\tscale =  integer \r\nwindow = true"},
         "window integer sharp x0 vsync display0"},
        {"every setting in the environment",
         {{},
          {{"QUARN_WINDOW", "1"},
           {"QUARN_SCALE", "integer"},
           {"QUARN_FILTER", "crt"},
           {"QUARN_FULLSCREEN_MODE", "exclusive"},
           {"QUARN_WINDOW_SCALE", "2"},
           {"QUARN_VSYNC", "false"},
           {"QUARN_DISPLAY", "3"},
           {"QUARN_MUTE", "on"},
           {"QUARN_KEEP_RUNNING", "on"}}},
         "window integer crt exclusive x2 no-vsync display3 mute keep-running"},
        {"the environment over the file",
         {{}, {{"QUARN_SCALE", "integer"}}, "scale = stretch\nwindow = on\n"},
         "window integer sharp x0 vsync display0"},
        {"the command line over the environment",
         {{"--fullscreen", "--scale", "fit"}, {{"QUARN_WINDOW", "on"}, {"QUARN_SCALE", "integer"}}},
         "fullscreen fit sharp x0 vsync display0"},
        {"an empty variable counts as unset",
         {{}, {{"QUARN_SCALE", ""}}, "scale = stretch"},
         "fullscreen stretch sharp x0 vsync display0"},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, since ParseOptions writes into the object it is given and
        // an earlier case's settings would otherwise show up in the next description.
        DesktopOptions options;
        EXPECT_EQ(Parse(c.sources, options), "run") << c.what;
        EXPECT_EQ(Describe(options), c.expected) << c.what;
    }
}

// What the file and the environment get wrong is a warning naming it, one
// printable line, and the setting keeps its default; the rest still
// applies.
TEST(DesktopOptions, TheFileAndTheEnvironmentWarnAndGoOn) {
    struct Case {
        Sources sources;
        // The text behind the first `warning: ` prefix, which the check adds. A case with two
        // warnings has to spell out the newline and the second prefix itself.
        const char* warnings;
        const char* expected;
    };
    const Case cases[] = {
        {{{}, {}, "[quarn]\nwindow = on\n"},
         "quarn.ini, line 1: sections are not used, '[quarn]' skipped",
         "window fit sharp x0 vsync display0"},
        {{{}, {}, "scale = integer\nscael = fit\nmute = on\n"},
         "quarn.ini, line 2: unknown setting 'scael' skipped",
         "fullscreen integer sharp x0 vsync display0 mute"},
        {{{}, {}, "window\nmute = on"},
         "quarn.ini, line 1: not a 'name = value' line, skipped",
         "fullscreen fit sharp x0 vsync display0 mute"},
        {{{}, {}, "\n\nwindow = sometimes\nfilter = crt"},
         "quarn.ini, line 3: window: 'sometimes' is not on or off; the default is used",
         "fullscreen fit crt x0 vsync display0"},
        {{{}, {}, "filter = soft\nwindow-scale = 40\n"},
         "quarn.ini, line 1: filter: 'soft' is not one of nearest, sharp, bilinear, crt; the "
         "default is used\n"
         "warning: quarn.ini, line 2: window-scale: '40' is not a whole number from 1 to 16; the "
         "default is used",
         "fullscreen fit sharp x0 vsync display0"},
        {{{}, {}, std::string("scale = f\0it\n", 12)},
         "quarn.ini, line 1: scale: 'f\\x00it' is not one of integer, fit, stretch; the default "
         "is used",
         "fullscreen fit sharp x0 vsync display0"},
        {{{}, {}, "sc\x1b[2Jale = fit"},
         "quarn.ini, line 1: unknown setting 'sc\\x1b[2jale' skipped",
         "fullscreen fit sharp x0 vsync display0"},
        {{{}, {{"QUARN_SCALE", "a\nb"}, {"QUARN_MUTE", "on"}}},
         "QUARN_SCALE: 'a\\x0ab' is not one of integer, fit, stretch; the default is used",
         "fullscreen fit sharp x0 vsync display0 mute"},
        {{{}, {{"QUARN_WINDOW_SCALE", "big"}}},
         "QUARN_WINDOW_SCALE: 'big' is not a whole number from 1 to 16; the default is used",
         "fullscreen fit sharp x0 vsync display0"},
        // Wrong in the file, given on the command line.
        {{{"--scale", "integer"}, {}, "scale = big"},
         "quarn.ini, line 1: scale: 'big' is not one of integer, fit, stretch; the default is used",
         "fullscreen integer sharp x0 vsync display0"},
    };
    for (const Case& c : cases) {
        DesktopOptions options;
        EXPECT_EQ(Parse(c.sources, options), std::string("run\nwarning: ") + c.warnings);
        EXPECT_EQ(Describe(options), c.expected) << c.warnings;
    }
}

TEST(DesktopOptions, AWrongCommandLineIsRefusedNamingTheArgument) {
    struct Case {
        std::vector<std::string> arguments;
        const char* expected;
    };
    // The numbers sit at the edges: 0 and 17 lie just outside 1 to 16, -1 just below 0 to 63, and
    // 99999999999 is too big for a 32-bit integer, so it must be refused and not wrap into range.
    // `2x` and `+2` show that the whole text has to be digits. The `-1` behind `--display` is
    // taken as its value, not as another argument. An unknown word with two dashes is an unknown
    // option; with one dash or none it is an unexpected argument.
    const Case cases[] = {
        {{"--scale", "big"}, "--scale: 'big' is not one of integer, fit, stretch"},
        {{"--scale"}, "--scale needs a value"},
        {{"--filter", "soft"}, "--filter: 'soft' is not one of nearest, sharp, bilinear, crt"},
        {{"--fullscreen-mode=own"}, "--fullscreen-mode: 'own' is not one of desktop, exclusive"},
        {{"--window-scale", "0"}, "--window-scale: '0' is not a whole number from 1 to 16"},
        {{"--window-scale=17"}, "--window-scale: '17' is not a whole number from 1 to 16"},
        {{"--window-scale", "2x"}, "--window-scale: '2x' is not a whole number from 1 to 16"},
        {{"--window-scale", "+2"}, "--window-scale: '+2' is not a whole number from 1 to 16"},
        {{"--display", "-1"}, "--display: '-1' is not a whole number from 0 to 63"},
        {{"--display", "99999999999"},
         "--display: '99999999999' is not a whole number from 0 to 63"},
        {{"--vsync", "maybe"}, "--vsync: 'maybe' is not on or off"},
        {{"--window=maybe"}, "--window: 'maybe' is not on or off"},
        {{"--scale", "\x1b[2J"}, "--scale: '\\x1b[2j' is not one of integer, fit, stretch"},
        {{"--bogus"}, "unknown option '--bogus' (quarn --help lists them)"},
        {{"--bo\ngus"}, "unknown option '--bo\\x0agus' (quarn --help lists them)"},
        {{"-w"}, "unexpected argument '-w' (quarn --help lists the options)"},
        {{"fit"}, "unexpected argument 'fit' (quarn --help lists the options)"},
    };
    for (const Case& c : cases) {
        DesktopOptions options;
        // The file's `scale = big` would give a warning in a run that goes on. Here the outcome
        // must be the command line's error alone, whatever the file holds.
        EXPECT_EQ(Parse({c.arguments, {}, "scale = big"}, options),
                  std::string("error: ") + c.expected);
    }
}

TEST(DesktopOptions, HelpAndVersionWinOverAnythingWrong) {
    DesktopOptions options;
    // The unknown option comes before `--help`, so the parser can't give up at the first wrong
    // argument without looking at the rest. The exact "help" also means that the broken file line
    // brings no warning.
    EXPECT_EQ(Parse({{"--bogus", "--help"}, {}, "broken"}, options), "help");
    EXPECT_EQ(Parse({{"-h"}, {{"QUARN_SCALE", "big"}}}, options), "help");
    EXPECT_EQ(Parse({{"--scale", "big", "--version"}}, options), "version");
    const std::string help = platform::OptionsHelp();
    // Each entry is searched for as written, so changing a list of choices or its spacing in the
    // help means changing it here too.
    for (const char* option :
         {"--window", "--fullscreen", "--scale integer|fit|stretch",
          "--filter nearest|sharp|bilinear|crt", "--fullscreen-mode desktop|exclusive",
          "--window-scale N", "--vsync on|off", "--display N", "--mute", "--keep-running", "--help",
          "--version", "quarn.ini", "QUARN_", "F11", "F12", "F10"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // Keeps the help within an 80-column terminal, counted in bytes per line.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

TEST(DesktopOptions, TheSettingsFileIsFoundUnderTheConfigurationFolder) {
    // The map is taken by value and lives until the lambda returns, so the pointers given out stay
    // valid throughout the SettingsFilePath call.
    const auto path = [](std::map<std::string, std::string> variables) {
        return platform::SettingsFilePath([&](const char* name) {
            const auto found = variables.find(name);
            return found == variables.end() ? nullptr : found->second.c_str();
        });
    };
    EXPECT_EQ(path({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}), "/c/quarn/quarn.ini");
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME, so the path doesn't depend on
    // the directory the program was started from.
    EXPECT_EQ(path({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}),
              "/h/.config/quarn/quarn.ini");
    EXPECT_EQ(path({{"HOME", "/h"}}), "/h/.config/quarn/quarn.ini");
    // With neither variable there is no place to look, and the answer is an empty path.
    EXPECT_EQ(path({}), "");
}

// Only a regular file of a sensible size is read; whatever else stands
// under the name is one warning, never a hang, an endless read or a crash.
TEST(DesktopOptions, OnlyASmallRegularSettingsFileIsRead) {
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time out of each other's folder, which matters because
    // the test deletes its contents again and again.
    const std::string folder = testing::TempDir() + "quarn_options_" + std::to_string(getpid());
    fs::create_directories(folder);
    const std::string file = folder + "/quarn.ini";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string text;
        const char* warning;  // after the file's name
    };
    // A missing file and a dangling link are silent, since having no settings is normal. The size
    // limit is inclusive: 65536 bytes are read, 65537 are refused. A size check alone wouldn't
    // stop the device, which reports no size but never ends, and merely opening a FIFO to read can
    // block until a writer comes. Each temporary ofstream closes at the end of its statement, so
    // the text is on disk before the read.
    const Case cases[] = {
        {"none", [] {}, "", ""},
        {"a file", [&] { std::ofstream(file) << "mute = on\n"; }, "mute = on\n", ""},
        {"the largest file", [&] { std::ofstream(file) << std::string(64 * 1024, '#'); },
         std::string(64 * 1024, '#'), ""},
        {"a folder", [&] { fs::create_directory(file); }, "",
         ": not a regular file; settings skipped"},
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", file); }, "",
         ": not a regular file; settings skipped"},
        {"a FIFO", [&] { mkfifo(file.c_str(), 0600); }, "",
         ": not a regular file; settings skipped"},
        {"too large", [&] { std::ofstream(file) << std::string(64 * 1024 + 1, '#'); }, "",
         ": larger than 64 KiB; settings skipped"},
        {"a dangling link", [&] { fs::create_symlink(folder + "/nowhere", file); }, "", ""},
    };
    for (const Case& c : cases) {
        // Clears whatever kind of entry the last case left; for a link, the link goes and not its
        // target. Without this, creating the next folder, link or FIFO would meet an existing
        // name, and writing the too large file would open the FIFO and hang.
        fs::remove_all(file);
        c.make();
        const platform::SettingsFile read = platform::ReadSettingsFile(file);
        EXPECT_EQ(read.text, c.text) << c.what;
        // An empty expectation means no warning at all, so the file's name is put in front only
        // when there is text to follow it.
        EXPECT_EQ(read.warning, *c.warning != '\0' ? file + c.warning : "") << c.what;
    }
    if (geteuid() != 0) {  // root reads it anyway
        fs::remove_all(file);
        std::ofstream(file) << "mute = on\n";
        // Comes after the write, because the permissions would refuse a later open for writing
        // too.
        fs::permissions(file, fs::perms::none);
        EXPECT_EQ(platform::ReadSettingsFile(file).warning,
                  file + ": cannot be read (Permission denied); settings skipped");
    }
    // Works although the file has no permissions left: deleting an entry needs write access to its
    // folder, not to the file.
    fs::remove_all(folder);
}

TEST(Presentation, EachScalingPlacesTheFrame) {
    struct Case {
        Scaling scaling;
        int width, height;
        SDL_Rect area;
        int prescaleX, prescaleY;  // 0: no filtered step
    };
    // The frame is 640x480. Fit into 1366x768 takes the smaller of 2.13 and 1.6, giving 1024x768
    // with (1366 - 1024) / 2 = 171 to the left. The prescale is the factor rounded up, here 2, and
    // 1 for a factor below 1. Stretch rounds each axis on its own: 2.13 and 1.6 give 3 and 2.
    // Whole factors on both axes need no filtered step. Integer rounds down, so 1.6 gives 1,
    // centred at 363, 144.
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
        // The expected `filtered` flag is derived from the prescale, where 0 means none. Below,
        // the prescales of an unfiltered placement are read as 0, so whatever they hold in that
        // case isn't tested.
        const std::vector<int> expected{c.area.x,         c.area.y,    c.area.w,   c.area.h,
                                        c.prescaleX != 0, c.prescaleX, c.prescaleY};
        const std::vector<int> placed{got.area.x,
                                      got.area.y,
                                      got.area.w,
                                      got.area.h,
                                      got.filtered,
                                      got.filtered ? got.prescaleX : 0,
                                      got.filtered ? got.prescaleY : 0};
        EXPECT_EQ(placed, expected) << int(c.scaling) << " " << c.width << "x" << c.height;
    }
    // The smaller axis decides, rounded down: 1920x1080 allows 3 across but 2.25 down, so 2. An
    // exact fit counts, as 3 x 480 = 1440 shows, and a screen smaller than the frame still gives
    // 1, not 0.
    EXPECT_EQ(platform::LargestWindowScale(1366, 768, 640, 480), 1);
    EXPECT_EQ(platform::LargestWindowScale(1920, 1080, 640, 480), 2);
    EXPECT_EQ(platform::LargestWindowScale(2560, 1440, 640, 480), 3);
    EXPECT_EQ(platform::LargestWindowScale(600, 400, 640, 480), 1);
}

}  // namespace
