// The desktop program's options. Each setting comes from the settings file
// (lines `name = value`), from the environment (QUARN_ and the name in
// capitals, '-' as '_') and from the command line, each source overriding
// the one before it, setting by setting. A wrong name or value in any of
// them is an OptionError whose text names it, even where a later source
// overrides it.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sdl/presentation.h"

namespace platform {

struct DesktopOptions {
    bool fullScreen = true;
    Scaling scaling = Scaling::fit;
    int windowScale = 0;  // 0: the largest whole factor that fits the display
    bool vsync = true;
    int display = 0;
    bool mute = false;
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

// --help and --version win over everything else, a broken file included.
OptionRequest ParseOptions(const OptionSources& sources, DesktopOptions& options);

// What --help prints.
std::string OptionsHelp();

// $XDG_CONFIG_HOME/quarn/quarn.ini, or ~/.config/quarn/quarn.ini when
// XDG_CONFIG_HOME is unset or not absolute; empty when neither is known.
std::string SettingsFilePath(const Environment& environment);

// The file's text; empty when it does not exist; OptionError when it exists
// but cannot be read.
std::string ReadSettingsFile(const std::string& path);

}  // namespace platform
