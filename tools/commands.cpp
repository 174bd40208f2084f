#include "tools/commands.h"

#include <CLI/CLI.hpp>

#include <cstring>

namespace {

struct Command {
    const char* name;
    void (*add)(CLI::App& app);
};

// In the order --help lists them.
constexpr Command commands[] = {
    {"gif", AddGifCommand},
    {"compile", AddCompileCommand},
    {"decompile", AddDecompileCommand},
    {"build-assets", AddBuildAssetsCommand},
    {"preview", AddPreviewCommand},
    {"info", AddInfoCommand},
    {"trace", AddTraceCommand},
    {"capture", AddCaptureCommand},
    {"render", AddRenderCommand},
    {"icon", AddIconCommand},
    {"play", AddPlayCommand},
};

}  // namespace

// Building every command's options takes a good part of a short run, so
// only the named one is built; the others could not take part in the parse
// anyway (one subcommand a run). Should its name here be stale, everything
// is built: slower, never different.
void AddCommands(CLI::App& app, const char* invoked) {
    for (const Command& command : commands) {
        if (invoked == nullptr || std::strcmp(invoked, command.name) != 0) continue;
        command.add(app);
        CLI::App* added = app.get_subcommands({}).back();
        if (added->check_name(invoked)) return;
        app.remove_subcommand(added);
        break;
    }
    for (const Command& command : commands) command.add(app);
}

std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const Command& command : commands) names.emplace_back(command.name);
    return names;
}
