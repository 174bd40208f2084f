// The program's process entry on SDL: the options are read first (a wrong
// one ends the process with 2 before anything opens), then WinMain runs on
// the main thread with the SDL host installed. The audio device and the
// window are given up when WinMain returns, before static destructors close
// the program's wave-out device (the core keeps working without a host).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/api.h"
#include "platform/sdl/options.h"
#include "platform/sdl/sdl_host.h"
#include "platform/win32/window.h"

namespace {

constexpr int usageExit = 2;

int UsageError(const char* text) {
    std::fprintf(stderr, "quarn: %s\n", text);
    return usageExit;
}

}  // namespace

int main(int argc, char** argv) {
    platform::DesktopOptions options;
    try {
        platform::OptionSources sources;
        sources.arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
        sources.environment = [](const char* name) { return std::getenv(name); };
        sources.fileName = platform::SettingsFilePath(sources.environment);
        if (!sources.fileName.empty())
            sources.fileText = platform::ReadSettingsFile(sources.fileName);
        switch (platform::ParseOptions(sources, options)) {
        case platform::OptionRequest::help:
            std::fputs(platform::OptionsHelp().c_str(), stdout);
            return 0;
        case platform::OptionRequest::version:
            std::puts("quarn " QUARN_VERSION);
            return 0;
        case platform::OptionRequest::run:
            break;
        }
    } catch (const platform::OptionError& e) {
        return UsageError(e.what());
    }
    int exitCode = 0;
    {
        platform::SdlHost host(options);
        // Without video the program reports its own start-up failure.
        const int displays = host.DisplayCount();
        if (displays > 0 && options.display >= displays) {
            const std::string text = "display " + std::to_string(options.display) +
                                     " does not exist (there are 0 to " +
                                     std::to_string(displays - 1) + ")";
            return UsageError(text.c_str());
        }
        platform::InstallHost(&host);
        exitCode =
            WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
        platform::InstallHost(nullptr);
    }
    return exitCode;
}
