// The program's process entry on SDL: the options are read first (a wrong
// one on the command line ends the process with 2 before anything opens;
// what the settings file or the environment get wrong is warned about),
// then WinMain runs on the main thread with the SDL host installed. The
// audio device and the window are given up when WinMain returns, before
// static destructors close the program's wave-out device (the core keeps
// working without a host). A display that could not start ends the
// process with 1 once the program has reported it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/api.h"
#include "platform/sdl/options.h"
#include "platform/sdl/sdl_host.h"
#include "platform/win32/window.h"

namespace {

constexpr int failureExit = 1;
constexpr int usageExit = 2;

int UsageError(const std::string& text) {
    std::fprintf(stderr, "quarn: %s\n", text.c_str());
    return usageExit;
}

void Warn(const std::string& text) { std::fprintf(stderr, "quarn: warning: %s\n", text.c_str()); }

// The displays there are, for a message: "0 (1920x1080), 1 (1280x1024)".
std::string DisplayList(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        SDL_GetDisplayBounds(i, &bounds);
        list += (i == 0 ? "" : ", ") + std::to_string(i) + " (" + std::to_string(bounds.w) + "x" +
                std::to_string(bounds.h) + ")";
    }
    return list;
}

// A display that is not there: refused when typed, else the first one.
bool CheckDisplay(platform::DesktopOptions& options, int displays) {
    if (displays == 0 || options.display < displays) return true;
    const std::string text =
        "display " + std::to_string(options.display) + " does not exist; there " +
        (displays == 1 ? "is one: " : "are " + std::to_string(displays) + ": ") +
        DisplayList(displays);
    if (options.displayTyped) {
        UsageError(text);
        return false;
    }
    Warn(text + "; display 0 is used");
    options.display = 0;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    platform::DesktopOptions options;
    try {
        platform::OptionSources sources;
        sources.arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
        sources.environment = [](const char* name) { return std::getenv(name); };
        sources.fileName = platform::SettingsFilePath(sources.environment);
        platform::SettingsFile file;
        if (!sources.fileName.empty()) file = platform::ReadSettingsFile(sources.fileName);
        sources.fileText = file.text;
        const platform::ParsedOptions parsed = platform::ParseOptions(sources, options);
        switch (parsed.request) {
        case platform::OptionRequest::help:
            std::fputs(platform::OptionsHelp().c_str(), stdout);
            return 0;
        case platform::OptionRequest::version:
            std::puts("quarn " QUARN_VERSION);
            return 0;
        case platform::OptionRequest::run:
            break;
        }
        if (!file.warning.empty()) Warn(file.warning);
        for (const std::string& warning : parsed.warnings) Warn(warning);
    } catch (const platform::OptionError& e) {
        return UsageError(e.what());
    }
    int exitCode = 0;
    {
        platform::SdlHost host(options);
        if (!CheckDisplay(options, host.DisplayCount())) return usageExit;
        host.UseDisplay(options.display);
        platform::InstallHost(&host);
        exitCode =
            WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
        platform::InstallHost(nullptr);
        if (host.DisplayFailed()) exitCode = failureExit;
    }
    return exitCode;
}
