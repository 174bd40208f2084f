// quarn-tool: one command, one subcommand per job. Exit 0 on success, 1 when
// the job fails, 2 on wrong usage.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/tool_common.h"

namespace {

int Fail(const char* message) {
    std::fprintf(stderr, "quarn-tool: %s\n", PrintableText(message).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"quarn-tool: pictures, modules and captures of the quarn intro"};
    app.require_subcommand(1);
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "quarn-tool: " + PrintableText(e.what()) + " (--help explains)\n";
    });
    AddCommands(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail(("cannot write to stdout: " + std::string(std::strerror(errno))).c_str());
    return 0;
}
