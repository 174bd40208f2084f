/*
 * Fills a DesktopOptions from a settings file's text, the environment and the command line, and
 * builds the --help text. The settings table drives all of it: an entry holds a name, its help and
 * a function that parses a value and stores it. ParseOptions runs the three sources from weakest
 * to strongest, so a later one simply overwrites what an earlier one stored. Each source looks up
 * entries and hands them to Apply, which turns a parser's BadValue into an OptionError that says
 * where the value came from. ReadSettingsFile does the file access; ParseOptions itself takes only
 * text already read.
 */
#include "platform/sdl/options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace platform {
namespace {

constexpr int largestWindowScale = 16;
constexpr int largestDisplay = 63;
// Where the help texts start, counted after the two-space indent. It has to stay above the longest
// usage text, now the 27 characters of '--scale integer|fit|stretch', which leaves two spaces
// between the columns.
constexpr size_t helpColumn = 29;

// The reason a value is refused, without the name of where it came from.
struct BadValue {
    std::string reason;
};

// The match is exact and case counts: 'on' passes, 'On' and an empty value are refused.
bool OnOff(const std::string& value) {
    for (const char* on : {"on", "yes", "true", "1"})
        if (value == on) return true;
    for (const char* off : {"off", "no", "false", "0"})
        if (value == off) return false;
    throw BadValue{"'" + value + "' is not on or off"};
}

// Both bounds are allowed values: for 1 to 16, '16' gives 16, while '17', '4x' and ' 4' are
// refused.
int WholeNumber(const std::string& value, int lowest, int highest) {
    int number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    // from_chars stops at the first character that is no digit, so stop must have reached the end,
    // or '4x' would pass as 4. Overflow shows up in error. The sign test is there for '-0', which
    // parses to 0 and would otherwise be within range; the empty test comes first because value[0]
    // needs a character.
    if (value.empty() || error != std::errc{} || stop != end || number < lowest ||
        number > highest || value[0] == '-' || value[0] == '+')
        throw BadValue{"'" + value + "' is not a whole number from " + std::to_string(lowest) +
                       " to " + std::to_string(highest)};
    return number;
}

Scaling ScalingNamed(const std::string& value) {
    if (value == "integer") return Scaling::integer;
    if (value == "fit") return Scaling::fit;
    if (value == "stretch") return Scaling::stretch;
    throw BadValue{"'" + value + "' is not one of integer, fit, stretch"};
}

struct Setting {
    const char* name;  // the long option and the file's key
    const char* usage;
    const char* help;
    bool takesValue;  // on the command line; the others are flags below
    void (*apply)(DesktopOptions&, const std::string&);
};

// The order here is the order of the --help text. --window and --fullscreen share one entry, which
// stores the opposite of its value: window = on makes fullScreen false.
const Setting settings[] = {
    {"window", "--window, --fullscreen", "a window, or the whole screen (default)", false,
     [](DesktopOptions& o, const std::string& v) { o.fullScreen = !OnOff(v); }},
    {"scale", "--scale integer|fit|stretch",
     "integer: the largest whole factor; fit (default):\n"
     "the largest size that keeps the aspect; stretch:\n"
     "the whole screen",
     true, [](DesktopOptions& o, const std::string& v) { o.scaling = ScalingNamed(v); }},
    {"window-scale", "--window-scale N",
     "the window's size in whole factors of 640x480\n"
     "(default: the largest that fits the display)",
     true,
     [](DesktopOptions& o, const std::string& v) {
         o.windowScale = WholeNumber(v, 1, largestWindowScale);
     }},
    {"vsync", "--vsync on|off",
     "wait for the display's refresh (default on); off:\n"
     "presents are paced by the clock to the refresh rate",
     true, [](DesktopOptions& o, const std::string& v) { o.vsync = OnOff(v); }},
    {"display", "--display N", "the monitor, counted from 0 (default 0)", true,
     [](DesktopOptions& o, const std::string& v) {
         o.display = WholeNumber(v, 0, largestDisplay);
     }},
    {"mute", "--mute", "no sound", false,
     [](DesktopOptions& o, const std::string& v) { o.mute = OnOff(v); }},
};

struct Flag {
    const char* option;
    const char* setting;
    const char* value;
};

// ApplyArgument looks these settings up without testing the result, so a name in the second column
// must exist in the table above. A flag is only a short way to write a value: --fullscreen acts
// like window = off.
const Flag flags[] = {
    {"--window", "window", "on"},
    {"--fullscreen", "window", "off"},
    {"--mute", "mute", "on"},
};

const Setting* SettingNamed(const std::string& name) {
    for (const Setting& s : settings)
        if (name == s.name) return &s;
    return nullptr;
}

// Applies value, naming `where` in the error.
void Apply(const Setting& setting, const std::string& value, const std::string& where,
           DesktopOptions& options) {
    try {
        // The value is parsed before anything is assigned, so a refused one leaves its option as
        // it was.
        setting.apply(options, value);
    } catch (const BadValue& bad) {
        throw OptionError(where + ": " + bad.reason);
    }
}

std::string Trimmed(const std::string& text) {
    // The '\r' matters for files with CRLF line ends, since getline removes only the '\n'.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    // In a text of nothing but blanks, first ends up at the end and last at the beginning, so the
    // comparison catches it before a reversed range is copied.
    return first < last ? std::string(first, last) : std::string{};
}

void ApplyFile(const std::string& fileName, const std::string& text, DesktopOptions& options) {
    std::istringstream lines(text);
    std::string line;
    // number also counts blank and comment lines, so it agrees with what an editor shows. When a
    // name appears twice, the later line wins.
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = fileName + ", line " + std::to_string(number);
        line = Trimmed(line);
        // A comment needs a line of its own: in 'scale = fit # note' the value is 'fit # note' and
        // is refused.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        // Only the first '=' separates; a further one belongs to the value.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) throw OptionError(where + ": not a 'name = value' line");
        const std::string name = Trimmed(line.substr(0, equals));
        const Setting* setting = SettingNamed(name);
        if (setting == nullptr) throw OptionError(where + ": unknown setting '" + name + "'");
        Apply(*setting, Trimmed(line.substr(equals + 1)), where + ": " + name, options);
    }
}

std::string VariableName(const char* setting) {
    std::string name = std::string("QUARN_") + setting;
    // 'window-scale' becomes QUARN_WINDOW_SCALE. The cast is needed because toupper is undefined
    // for a negative char.
    for (char& c : name) c = c == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// An empty variable counts as unset, as shells make them easily.
void ApplyEnvironment(const Environment& environment, DesktopOptions& options) {
    for (const Setting& setting : settings) {
        const std::string name = VariableName(setting.name);
        const char* value = environment(name.c_str());
        if (value != nullptr && *value != '\0') Apply(setting, value, name, options);
    }
}

// Returns how many arguments it took.
size_t ApplyArgument(const std::vector<std::string>& arguments, size_t at,
                     DesktopOptions& options) {
    const std::string& argument = arguments[at];
    // Flags are compared whole and come first. '--window=on' therefore matches none of them and is
    // refused below, because its setting has takesValue false.
    for (const Flag& flag : flags)
        if (argument == flag.option) {
            Apply(*SettingNamed(flag.setting), flag.value, argument, options);
            return 1;
        }
    if (!argument.starts_with("--"))
        throw OptionError("unexpected argument '" + argument +
                          "' (quarn --help lists the options)");
    // Without an '=' this is npos, and substr then keeps the whole argument as the option.
    const size_t equals = argument.find('=');
    const std::string option = argument.substr(0, equals);
    const Setting* setting = SettingNamed(option.substr(2));
    if (setting == nullptr || !setting->takesValue)
        throw OptionError("unknown option '" + argument + "' (quarn --help lists them)");
    if (equals != std::string::npos) {
        Apply(*setting, argument.substr(equals + 1), option, options);
        return 1;
    }
    if (at + 1 == arguments.size()) throw OptionError(option + " needs a value");
    // The next argument is taken as the value whatever it looks like: in '--scale --mute' the
    // scale is '--mute', which its parser refuses.
    Apply(*setting, arguments[at + 1], option, options);
    return 2;
}

}  // namespace

OptionRequest ParseOptions(const OptionSources& sources, DesktopOptions& options) {
    const auto& arguments = sources.arguments;
    const auto given = [&](std::initializer_list<const char*> names) {
        return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& a) {
            return std::find(names.begin(), names.end(), a) != names.end();
        });
    };
    // These are searched for at every position before anything is applied, so options stays
    // untouched and nothing can throw on a bad setting first.
    if (given({"--help", "-h"})) return OptionRequest::help;
    if (given({"--version"})) return OptionRequest::version;
    // The order of the next three steps is the precedence. If one throws, options keeps what was
    // stored up to then.
    ApplyFile(sources.fileName, sources.fileText, options);
    ApplyEnvironment(sources.environment, options);
    // The step is 2 for '--scale fit' and 1 for '--scale=fit' or a flag.
    for (size_t at = 0; at < arguments.size();) at += ApplyArgument(arguments, at, options);
    return OptionRequest::run;
}

std::string OptionsHelp() {
    std::string text =
        "Usage: quarn [OPTIONS]\n"
        "Shows the intro; Escape or a left click ends it, Alt+Enter switches\n"
        "between a window and the whole screen.\n\n";
    const auto line = [&](const std::string& usage, const std::string& help) {
        text += "  " + usage + std::string(std::max<size_t>(helpColumn - usage.size(), 1), ' ');
        // A line break in the help is followed by 31 spaces, the column plus the indent, so that
        // continued lines stand under the first.
        for (char c : help)
            text += c == '\n' ? "\n" + std::string(helpColumn + 2, ' ') : std::string(1, c);
        text += '\n';
    };
    for (const Setting& setting : settings) line(setting.usage, setting.help);
    line("-h, --help", "this text");
    line("--version", "the version");
    text +=
        "\nEach setting can also be given in the environment (QUARN_WINDOW=on,\n"
        "QUARN_SCALE=fit, QUARN_WINDOW_SCALE=2, ...) and in\n"
        "$XDG_CONFIG_HOME/quarn/quarn.ini as lines such as 'scale = fit' or\n"
        "'window = on'; the command line wins over the environment, the\n"
        "environment over the file.\n";
    return text;
}

std::string SettingsFilePath(const Environment& environment) {
    const char* config = environment("XDG_CONFIG_HOME");
    // An empty or relative value falls through to HOME.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/quarn/quarn.ini";
    const char* home = environment("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/quarn/quarn.ini";
    return {};
}

std::string ReadSettingsFile(const std::string& path) {
    std::error_code error;
    // exists returns false both for a missing file and when it cannot tell, and only the latter
    // sets error. That case goes on to the throw below instead of passing for a missing file.
    if (!std::filesystem::exists(path, error) && !error) return {};
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (error || !in) throw OptionError(path + ": cannot be read");
    return text;
}

}  // namespace platform
