// quarn-tool: one command, one subcommand per job. Exit 0 on success, 1 when
// the job fails, 2 on wrong usage.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "tools/commands.h"
#include "tools/tool_common.h"

int main(int argc, char** argv) {
    CLI::App app{"quarn-tool: pictures, modules and captures of the quarn intro"};
    app.require_subcommand(1);
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "quarn-tool: " + std::string(e.what()) + " (--help explains)\n";
    });
    AddCommands(app);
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
