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
    app.set_version_flag("--version", "quarn-tool " QUARN_VERSION);
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "quarn-tool: " + PrintableText(e.what()) + " (--help explains)\n";
    });
    // Has to run before the lookup below and before parsing, as both search the subcommands added
    // here.
    AddCommands(app, argc > 1 ? argv[1] : nullptr);
    // CLI11 would call a stray word a missing subcommand.
    const auto named = [&](const CLI::App* command) { return command->check_name(argv[1]); };
    // argc is tested first because named reads argv[1]. Words that start with - are left to the
    // parser, which knows the options.
    if (argc > 1 && argv[1][0] != '-' && app.get_subcommands(named).empty()) {
        std::fprintf(stderr, "quarn-tool: unknown subcommand '%s' (quarn-tool --help lists them)\n",
                     PrintableText(argv[1]).c_str());
        return 2;
    }
    try {
        // The subcommand's callback runs inside parse, so a job's errors arrive here too.
        // ParseError is itself a std::exception, so its handler has to come first.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit prints the text and gives 0 for --help and --version; the library's other codes all
        // become 2.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    // stdout is buffered, so a failed write may show only at the flush; ferror catches one that
    // happened earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail(("cannot write to stdout: " + std::string(std::strerror(errno))).c_str());
    return 0;
}
