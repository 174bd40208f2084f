// The desktop program's options. Each setting comes from the settings file
// (lines `name = value`), from the environment (QUARN_ and the name in
// capitals, '-' as '_') and from the command line, each source overriding
// the one before it, setting by setting. Values are read without regard to
// case. The file and the environment are forgiving: a line or a value that
// cannot be used is a warning (naming the file and line, or the variable)
// and the setting keeps its default. Only the command line, which a person
// typed, is strict: a wrong option or value there is an OptionError. Every
// message is one line of printable text.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sdl/presentation.h"

namespace platform {

enum class FullScreenMode {
    desktop,    // borderless at the desktop's size
    exclusive,  // the frame's own mode where the display offers it
};

struct DesktopOptions {
    bool fullScreen = true;
    Scaling scaling = Scaling::fit;
    Filter filter = Filter::sharp;
    FullScreenMode fullScreenMode = FullScreenMode::desktop;
    int windowScale = 0;  // 0: the largest whole factor that fits the display
    bool vsync = true;
    int display = 0;
    bool displayTyped = false;  // display came from the command line
    bool mute = false;
    bool keepRunning = false;  // go on while another window has the focus
};

class OptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// getenv's shape, so tests can hand in a table.
using Environment = std::function<const char*(const char*)>;

struct OptionSources {
    std::vector<std::string> arguments;  // after the program's name
    Environment environment;
    std::string fileName;  // for messages
    std::string fileText;  // empty without a file
};

enum class OptionRequest { run, help, version };

struct ParsedOptions {
    OptionRequest request = OptionRequest::run;
    std::vector<std::string> warnings;  // what the file and the environment could not use
};

// --help and --version win over everything else, a broken file included,
// and then nothing is read or warned about.
ParsedOptions ParseOptions(const OptionSources& sources, DesktopOptions& options);

// What --help prints.
std::string OptionsHelp();

// The names of the filters, as the options take them.
const char* FilterName(Filter filter);

// $VARIABLE + underVariable where VARIABLE (an XDG base folder) is an
// absolute path, else $HOME + underHome where that is; empty when neither.
std::string XdgPath(const Environment& environment, const char* variable,
                    const std::string& underVariable, const std::string& underHome);

// $XDG_CONFIG_HOME/quarn/quarn.ini, or ~/.config/quarn/quarn.ini when
// XDG_CONFIG_HOME is unset or not absolute; empty when neither is known.
std::string SettingsFilePath(const Environment& environment);

struct SettingsFile {
    std::string text;     // empty when there is none or it cannot be used
    std::string warning;  // why a file that is there is not read; empty when it is
};

// Reads the file when it is a regular file of at most maxSettingsFileSize
// bytes; anything else there (a folder, a device, a FIFO, a file that cannot
// be read or is too large) is not read and gives a warning. No file is no
// warning.
constexpr size_t maxSettingsFileSize = 64 * 1024;
SettingsFile ReadSettingsFile(const std::string& path);

}  // namespace platform
