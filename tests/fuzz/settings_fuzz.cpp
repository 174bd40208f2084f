// The settings file's reader on any bytes: it never throws, and every
// warning is one line of printable text.
#include <cstdint>
#include <string>

#include "platform/sdl/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::OptionSources sources;
    sources.environment = [](const char*) { return nullptr; };
    sources.fileName = "quarn.ini";
    sources.fileText.assign(reinterpret_cast<const char*>(data), size);
    platform::DesktopOptions options;
    const platform::ParsedOptions parsed = platform::ParseOptions(sources, options);
    for (const std::string& warning : parsed.warnings)
        for (const char c : warning)
            if (c < ' ' || c > '~') __builtin_trap();
    if (options.windowScale < 0 || options.windowScale > 16 || options.display < 0)
        __builtin_trap();
    return 0;
}
