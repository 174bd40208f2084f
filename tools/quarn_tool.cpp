// quarn-tool: one command, one subcommand per job. Exit 0 on success, 1 when
// the job fails, 2 on wrong usage.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/nearest_name.h"
#include "tools/commands.h"
#include "tools/option_parsing.h"
#include "tools/tool_common.h"

namespace {

int Fail(const char* message) {
    std::fprintf(stderr, "quarn-tool: %s\n", PrintableText(message).c_str());
    return 1;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "quarn-tool: %s\n", PrintableText(message).c_str());
    return 2;
}

// The words as the parse should see them: `help CMD` is `CMD --help`, and
// `--help-all` is `--help` with the options for tests listed too.
std::vector<std::string> Normalized(int argc, char** argv) {
    std::vector<std::string> words(argv, argv + argc);
    if (words.size() > 1 && words[1] == "help") {
        while (words.size() > 1 && words[1] == "help") words.erase(words.begin() + 1);
        words.emplace_back("--help");
    }
    for (std::string& word : words) {
        if (word != "--help-all") continue;
        ShowTestOptions();
        word = "--help";
    }
    return words;
}

std::vector<std::string> OptionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// `what` 'WORD', with the nearest of `known` or where the list is.
std::string Unknown(const std::string& what, const std::string& word,
                    const std::vector<std::string>& known, const std::string& lister) {
    const std::string hint = DidYouMean(word, known);
    return "unknown " + what + " '" + word + "'" +
           (hint.empty() ? " (" + lister + " --help lists them)" : hint);
}

// A first word that is neither a subcommand nor an option of quarn-tool
// itself, named with the nearest one; or nothing. (CLI11 would call it a
// missing subcommand.)
std::optional<std::string> UnknownFirstWord(const std::vector<std::string>& words,
                                            const CLI::App& app) {
    if (words.size() < 2) return std::nullopt;
    const std::string& word = words[1];
    if (word.starts_with('-')) {
        const std::vector<std::string> options = OptionNames(app);
        if (std::find(options.begin(), options.end(), word) != options.end()) return std::nullopt;
        return Unknown("option", word, options, "quarn-tool");
    }
    std::vector<std::string> names = CommandNames();
    if (std::find(names.begin(), names.end(), word) != names.end()) return std::nullopt;
    names.emplace_back("help");
    return Unknown("subcommand", word, names, "quarn-tool");
}

// An unexpected word that looks like an option, named with the nearest one
// the command has; or CLI11's own message.
std::string Unexpected(CLI::App& app, const CLI::ExtrasError& error) {
    CLI::App* command = &app;
    for (CLI::App* parsed : app.get_subcommands()) command = parsed;
    for (const std::string& word : command->remaining()) {
        if (!word.starts_with('-') || word == "-") continue;
        const std::string name = word.substr(0, word.find('='));
        const std::string where =
            command == &app ? "quarn-tool" : "quarn-tool " + command->get_name();
        return Unknown("option", name, OptionNames(*command), where);
    }
    return error.what() + std::string(" (--help explains)");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"quarn-tool: pictures, modules and captures of the quarn intro", "quarn-tool"};
    app.require_subcommand(1);
    app.set_version_flag("-V,--version", "quarn-tool " QUARN_VERSION);
    app.footer("quarn-tool help SUBCOMMAND (or SUBCOMMAND --help) explains each.");
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "quarn-tool: " + PrintableText(e.what()) + " (--help explains)\n";
    });
    std::vector<std::string> words = Normalized(argc, argv);
    AddCommands(app, words.size() > 1 ? words[1].c_str() : nullptr);
    if (words.size() == 1) {
        std::fputs(app.help().c_str(), stderr);
        return 2;
    }
    if (const auto unknown = UnknownFirstWord(words, app)) return Usage(*unknown);
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    try {
        app.parse(int(pointers.size()), pointers.data());
    } catch (const CLI::ExtrasError& e) {
        return Usage(Unexpected(app, e));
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
