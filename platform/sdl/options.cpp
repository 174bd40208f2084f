/*
 * Turns the settings file's text, the environment and the command line into a DesktopOptions, and
 * builds the help text. The settings table drives it: a row ties a name to a setter, and the code
 * for file lines, variables, options and help looks rows up or walks them. Setters throw BadValue
 * with the bare reason; Apply puts the source's name in front and makes it an OptionError, which
 * ApplyForgiving turns into a warning. ParseOptions opens no file itself: it takes the text
 * through OptionSources, in the form ReadSettingsFile returns it.
 */
#include "platform/sdl/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <sstream>

#include "io/printable_text.h"

namespace platform {
namespace {

constexpr int largestWindowScale = 16;
constexpr int largestDisplay = 63;
constexpr size_t helpColumn = 29;
const std::string tooLarge =
    ": larger than " + std::to_string(maxSettingsFileSize / 1024) + " KiB; settings skipped";

// The reason a value is refused, without the name of where it came from.
struct BadValue {
    std::string reason;
};

// Input is quoted through PrintableText because the header promises messages of one printable
// line.
std::string Quoted(const std::string& value) { return "'" + PrintableText(value) + "'"; }

std::string Lowered(std::string text) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Expects lower case, which Apply and ApplyFlag see to with Lowered; "ON" passed straight in would
// be refused.
bool OnOff(const std::string& value) {
    for (const char* on : {"on", "yes", "true", "1"})
        if (value == on) return true;
    for (const char* off : {"off", "no", "false", "0"})
        if (value == off) return false;
    throw BadValue{Quoted(value) + " is not on or off"};
}

// Takes plain decimal digits and nothing else. from_chars stops at the first character that does
// not fit, so "2x" fails on stop != end, and a number too large for int comes back as an error.
// The sign test is there for "-0", which would otherwise parse to 0 and pass as a display.
int WholeNumber(const std::string& value, int lowest, int highest) {
    int number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    if (value.empty() || error != std::errc{} || stop != end || number < lowest ||
        number > highest || value[0] == '-' || value[0] == '+')
        throw BadValue{Quoted(value) + " is not a whole number from " + std::to_string(lowest) +
                       " to " + std::to_string(highest)};
    return number;
}

// The entry of `names` that is `value`, as its index.
template <typename Choice, size_t count>
Choice Named(const std::string& value, const char* const (&names)[count]) {
    // The index becomes the enumerator, so a names array has to list its names in the enum's
    // order: "exclusive" is entry 1 of fullScreenModeNames and gives FullScreenMode(1).
    for (size_t i = 0; i < count; ++i)
        if (value == names[i]) return Choice(i);
    std::string list;
    for (const char* name : names) list += (list.empty() ? "" : ", ") + std::string(name);
    throw BadValue{Quoted(value) + " is not one of " + list};
}

const char* const scalingNames[] = {"integer", "fit", "stretch"};
// Read in both directions: Named turns a name into a Filter, FilterName a Filter into its name.
const char* const filterNames[] = {"nearest", "sharp", "bilinear", "crt"};
const char* const fullScreenModeNames[] = {"desktop", "exclusive"};

// A row of the settings table. The setter gets the value in lower case and throws BadValue before
// it assigns anything, so a refused value leaves the options untouched.
struct Setting {
    const char* name;  // the long option and the file's key
    const char* usage;
    const char* help;
    bool takesValue;  // on the command line; the others are flags below
    void (*apply)(DesktopOptions&, const std::string&);
};

// The order here is the order in the help and the order in which variables are applied. Names are
// in lower case with '-', as SettingNamed compares them exactly and VariableName derives the
// variable from them. A newline in a help text starts a new indented line in OptionsHelp.
const Setting settings[] = {
    {"window", "--window, --fullscreen", "a window, or the whole screen (default)", false,
     [](DesktopOptions& o, const std::string& v) { o.fullScreen = !OnOff(v); }},
    {"scale", "--scale integer|fit|stretch",
     "integer: the largest whole factor; fit\n"
     "(default): the largest size that keeps the\n"
     "aspect; stretch: the whole screen",
     true,
     [](DesktopOptions& o, const std::string& v) { o.scaling = Named<Scaling>(v, scalingNames); }},
    {"filter", "--filter nearest|sharp|bilinear|crt",
     "nearest: square pixels, uneven where the\n"
     "factor is not whole; sharp (default): square\n"
     "pixels with soft edges; bilinear: smooth; crt:\n"
     "the scanlines and mask of a monitor (from twice\n"
     "640x480; smaller, sharp)",
     true,
     [](DesktopOptions& o, const std::string& v) { o.filter = Named<Filter>(v, filterNames); }},
    {"fullscreen-mode", "--fullscreen-mode desktop|exclusive",
     "desktop (default): borderless at the\n"
     "desktop's size; exclusive: the display set to\n"
     "640x480 where it can be",
     true,
     [](DesktopOptions& o, const std::string& v) {
         o.fullScreenMode = Named<FullScreenMode>(v, fullScreenModeNames);
     }},
    {"window-scale", "--window-scale N",
     "the window's size in whole factors of 640x480,\n"
     "also of the one F11 or Alt+Enter gives (default:\n"
     "the largest that fits the display)",
     true,
     [](DesktopOptions& o, const std::string& v) {
         o.windowScale = WholeNumber(v, 1, largestWindowScale);
     }},
    {"vsync", "--vsync on|off",
     "wait for the display's refresh (default on);\n"
     "off: presents are paced by the clock to the\n"
     "refresh rate",
     true, [](DesktopOptions& o, const std::string& v) { o.vsync = OnOff(v); }},
    {"display", "--display N", "the monitor, counted from 0 (default 0)", true,
     [](DesktopOptions& o, const std::string& v) {
         o.display = WholeNumber(v, 0, largestDisplay);
     }},
    {"mute", "--mute", "no sound", false,
     [](DesktopOptions& o, const std::string& v) { o.mute = OnOff(v); }},
    {"keep-running", "--keep-running",
     "the picture goes on while another window has\n"
     "the focus (default: it stops, the music plays\n"
     "on)",
     false, [](DesktopOptions& o, const std::string& v) { o.keepRunning = OnOff(v); }},
};

// The options that take no value; --name=on|off gives them one.
struct Flag {
    const char* option;
    const char* setting;
    bool inverted;  // --fullscreen is window = off
};

// Each setting named here must have a row in settings, since ApplyFlag dereferences the lookup
// without a test.
const Flag flags[] = {
    {"--window", "window", false},
    {"--fullscreen", "window", true},
    {"--mute", "mute", false},
    {"--keep-running", "keep-running", false},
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
        // Lowering here lets file, environment and command line share one rule on case; the
        // refused value is therefore quoted in lower case as well.
        setting.apply(options, Lowered(value));
    } catch (const BadValue& bad) {
        throw OptionError(where + ": " + bad.reason);
    }
}

// Applies value; a value that cannot be used is a warning, and the setting
// stays as it was.
void ApplyForgiving(const Setting& setting, const std::string& value, const std::string& where,
                    DesktopOptions& options, std::vector<std::string>& warnings) {
    try {
        // Goes through Apply so that a warning and a command line error share their wording.
        Apply(setting, value, where, options);
    } catch (const OptionError& error) {
        warnings.push_back(std::string(error.what()) + "; the default is used");
    }
}

// '\r' counts as space so that a file with CRLF line ends reads like any other: getline leaves it
// at the end of the line.
std::string Trimmed(const std::string& text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    // For text of nothing but space, first is the end and last the beginning; the comparison below
    // then yields an empty string instead of building one from a reversed range.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    return first < last ? std::string(first, last) : std::string{};
}

// The warning a line of the file gives, or empty once it is applied.
std::string ApplyLine(const std::string& line, const std::string& where, DesktopOptions& options,
                      std::vector<std::string>& warnings) {
    // The line comes in trimmed, so an indented '#' is a comment too. Further along a line the
    // sign has no meaning: 'scale = fit # big' hands over "fit # big", which is refused.
    if (line.empty() || line[0] == '#' || line[0] == ';') return {};
    // Tested before the search for '=', so '[a=b]' is taken for a section and not for a setting
    // called '[a'.
    if (line.front() == '[' && line.back() == ']')
        return where + ": sections are not used, " + Quoted(line) + " skipped";
    // The first '=' splits the line; later ones belong to the value.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return where + ": not a 'name = value' line, skipped";
    const std::string name = Lowered(Trimmed(line.substr(0, equals)));
    const Setting* setting = SettingNamed(name);
    if (setting == nullptr) return where + ": unknown setting " + Quoted(name) + " skipped";
    // A refused value is added to warnings in this call, so the empty return below keeps ApplyFile
    // from reporting it a second time.
    ApplyForgiving(*setting, Trimmed(line.substr(equals + 1)), where + ": " + name, options,
                   warnings);
    return {};
}

void ApplyFile(const std::string& fileName, const std::string& text, DesktopOptions& options,
               std::vector<std::string>& warnings) {
    std::istringstream lines(text);
    std::string line;
    const std::string file = PrintableText(fileName);
    // Blank lines and comments count too, so the number agrees with what an editor shows. When a
    // setting is given twice, the later usable line wins.
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string warning =
            ApplyLine(Trimmed(line), file + ", line " + std::to_string(number), options, warnings);
        if (!warning.empty()) warnings.push_back(warning);
    }
}

std::string VariableName(const char* setting) {
    std::string name = std::string("QUARN_") + setting;
    // 'window-scale' becomes QUARN_WINDOW_SCALE; the prefix is in capitals already and passes
    // unchanged.
    for (char& c : name) c = c == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// An empty variable counts as unset, as shells make them easily.
void ApplyEnvironment(const Environment& environment, DesktopOptions& options,
                      std::vector<std::string>& warnings) {
    // Asks for the known names instead of scanning the environment, so a misspelt QUARN_ variable
    // goes unnoticed, where a misspelt line in the file gives a warning.
    for (const Setting& setting : settings) {
        const std::string name = VariableName(setting.name);
        const char* value = environment(name.c_str());
        if (value != nullptr && *value != '\0')
            ApplyForgiving(setting, value, name, options, warnings);
    }
}

const Flag* FlagNamed(const std::string& option) {
    for (const Flag& flag : flags)
        if (option == flag.option) return &flag;
    return nullptr;
}

// --flag or --flag=on|off.
void ApplyFlag(const Flag& flag, const std::string& argument, size_t equals,
               DesktopOptions& options) {
    bool on = true;
    if (equals != std::string::npos) {
        try {
            // Parsed here, ahead of Apply, because the value may have to be inverted first.
            on = OnOff(Lowered(argument.substr(equals + 1)));
        } catch (const BadValue& bad) {
            throw OptionError(std::string(flag.option) + ": " + bad.reason);
        }
    }
    // The flag is restated as its setting's value. --fullscreen has on and inverted both true,
    // which gives window = "off" and so fullScreen = true; --fullscreen=off gives window = "on".
    Apply(*SettingNamed(flag.setting), on != flag.inverted ? "on" : "off", flag.option, options);
}

// Returns how many arguments it took.
size_t ApplyArgument(const std::vector<std::string>& arguments, size_t at,
                     DesktopOptions& options) {
    // Flags are looked up before settings, so '--mute' takes no value from the next argument, and
    // in '--mute on' the "on" is then refused as unexpected. Option names are matched as typed,
    // without lowering.
    const std::string& argument = arguments[at];
    if (!argument.starts_with("--"))
        throw OptionError("unexpected argument " + Quoted(argument) +
                          " (quarn --help lists the options)");
    const size_t equals = argument.find('=');
    // Without '=', equals is npos and substr gives the whole argument.
    const std::string option = argument.substr(0, equals);
    if (const Flag* flag = FlagNamed(option)) {
        ApplyFlag(*flag, argument, equals, options);
        return 1;
    }
    const Setting* setting = SettingNamed(option.substr(2));
    if (setting == nullptr)
        throw OptionError("unknown option " + Quoted(argument) + " (quarn --help lists them)");
    // Compared after the '=' part is cut off, so '--display 1' and '--display=1' both set it,
    // while a display from the file or the environment does not.
    if (option == "--display") options.displayTyped = true;
    if (equals != std::string::npos) {
        Apply(*setting, argument.substr(equals + 1), option, options);
        return 1;
    }
    if (at + 1 == arguments.size()) throw OptionError(option + " needs a value");
    // The next argument is the value whatever it looks like: '--scale --mute' complains that
    // '--mute' is not a scaling.
    Apply(*setting, arguments[at + 1], option, options);
    return 2;
}

}  // namespace

// The sources run from weakest to strongest, and the last write to a field wins, so the order of
// the three steps is the precedence. An OptionError from the command line leaves options with what
// was applied up to then.
ParsedOptions ParseOptions(const OptionSources& sources, DesktopOptions& options) {
    const auto& arguments = sources.arguments;
    const auto given = [&](std::initializer_list<const char*> names) {
        return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& a) {
            return std::find(names.begin(), names.end(), a) != names.end();
        });
    };
    ParsedOptions parsed;
    // Looks for the exact word anywhere, even where a value is due, and before any source is
    // applied, so a wrong option beside --help does not get in its way.
    if (given({"--help", "-h"})) return {OptionRequest::help, {}};
    if (given({"--version"})) return {OptionRequest::version, {}};
    ApplyFile(sources.fileName, sources.fileText, options, parsed.warnings);
    ApplyEnvironment(sources.environment, options, parsed.warnings);
    // ApplyArgument returns 1 or 2, or throws, so the loop always moves on.
    for (size_t at = 0; at < arguments.size();) at += ApplyArgument(arguments, at, options);
    return parsed;
}

std::string OptionsHelp() {
    std::string text =
        "Usage: quarn [OPTIONS]\n"
        "Shows the intro; Escape or a left click ends it. F11 or Alt+Enter\n"
        "switches between a window and the whole screen, F10 to the next\n"
        "filter; F12 or Print saves the picture to $XDG_PICTURES_DIR/quarn/\n"
        "(~/Pictures/quarn/).\n\n";
    const auto line = [&](const std::string& usage, const std::string& help) {
        text += "  " + usage;
        // A usage of up to 27 characters shares its line with the help. '--window, --fullscreen'
        // has 22 and gets 7 spaces, which with the two in front starts the help after 31
        // characters; a longer usage puts it on the next line, behind the same 31 spaces.
        text += usage.size() + 1 < helpColumn ? std::string(helpColumn - usage.size(), ' ')
                                              : "\n" + std::string(helpColumn + 2, ' ');
        for (char c : help)
            text += c == '\n' ? "\n" + std::string(helpColumn + 2, ' ') : std::string(1, c);
        text += '\n';
    };
    for (const Setting& setting : settings) line(setting.usage, setting.help);
    line("-h, --help", "this text");
    line("--version", "the version");
    text +=
        "\nEvery option also takes the form --name=value (--window=on). Each\n"
        "setting can also be given in the environment (QUARN_WINDOW=on,\n"
        "QUARN_FILTER=crt, QUARN_WINDOW_SCALE=2, ...) and in\n"
        "$XDG_CONFIG_HOME/quarn/quarn.ini as lines such as 'filter = crt' or\n"
        "'window = on'; the command line wins over the environment, the\n"
        "environment over the file. What the file or the environment gets\n"
        "wrong is warned about and the default used.\n";
    return text;
}

const char* FilterName(Filter filter) { return filterNames[int(filter)]; }

// A relative path counts as unset, so the result is absolute or empty and does not depend on the
// working directory.
std::string XdgPath(const Environment& environment, const char* variable,
                    const std::string& underVariable, const std::string& underHome) {
    const char* folder = environment(variable);
    if (folder != nullptr && folder[0] == '/') return folder + underVariable;
    const char* home = environment("HOME");
    if (home != nullptr && home[0] == '/') return home + underHome;
    return {};
}

std::string SettingsFilePath(const Environment& environment) {
    return XdgPath(environment, "XDG_CONFIG_HOME", "/quarn/quarn.ini", "/.config/quarn/quarn.ini");
}

namespace {

// Up to `limit` bytes of fd, or nothing on a read error.
std::optional<std::string> ReadAtMost(int fd, size_t limit) {
    // Sized to the limit up front so read can write straight into it; the resize at the end cuts
    // it to what came.
    std::string text(limit, '\0');
    size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = read(fd, text.data() + filled, limit - filled);
        // A signal can interrupt the read before any byte arrives; that is no failure, so it is
        // tried again. Short reads are covered by the loop, and 0 is the end of the file.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += size_t(got);
    }
    text.resize(filled);
    return text;
}

// Why the file open as fd is not to be read; empty when it is.
std::string Unusable(int fd, const std::string& name) {
    struct stat status {};
    // Asks about the open descriptor, not the path, so the answer holds for the very file that is
    // read next even if the path is replaced in between.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return name + ": not a regular file; settings skipped";
    if (size_t(status.st_size) > maxSettingsFileSize) return name + tooLarge;
    return {};
}

}  // namespace

// Opened without waiting (a FIFO would block until a writer came) and
// looked at before a byte is read; read to one byte past the limit, in
// case it grew meanwhile.
SettingsFile ReadSettingsFile(const std::string& path) {
    const std::string name = PrintableText(path);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // An empty path also ends here, as open reports ENOENT for it; so SettingsFilePath's empty
    // result means no settings and no warning.
    if (fd < 0 && errno == ENOENT) return {};
    if (fd < 0)
        return {{}, name + ": cannot be read (" + std::strerror(errno) + "); settings skipped"};
    SettingsFile file{{}, Unusable(fd, name)};
    if (file.warning.empty()) {
        // With the extra byte, a file of exactly 65536 bytes is accepted, and 65537 bytes read
        // prove it too large.
        const std::optional<std::string> text = ReadAtMost(fd, maxSettingsFileSize + 1);
        if (!text) {
            file.warning = name + ": cannot be read; settings skipped";
        } else if (text->size() > maxSettingsFileSize) {
            file.warning = name + tooLarge;
        } else {
            file.text = *text;
        }
    }
    close(fd);
    return file;
}

}  // namespace platform
