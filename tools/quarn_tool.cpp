// quarn-tool: one command, one subcommand per job. Exit 0 on success, 1 when
// the job fails, 2 on wrong usage.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "tools/commands.h"
#include "tools/tool_common.h"

int main(int argc, char** argv) {
    CLI::App app{"quarn-tool: pictures, modules and captures of the quarn intro"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "quarn-tool " QUARN_VERSION);
    AddCommands(app);
    // CLI11 would call a stray word a missing subcommand.
    const auto named = [&](const CLI::App* command) { return command->check_name(argv[1]); };
    if (argc > 1 && argv[1][0] != '-' && app.get_subcommands(named).empty()) {
        std::fprintf(stderr, "quarn-tool: unknown subcommand '%s' (quarn-tool --help lists them)\n",
                     argv[1]);
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "quarn-tool: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarn-tool: %s\n", e.what());
        return 1;
    }
    return 0;
}
