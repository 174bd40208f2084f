// quarn-tool compile: song notation -> module file.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "io/whole_file.h"
#include "render/module_player.h"
#include "tools/commands.h"
#include "tools/tool_common.h"

namespace {

// SONG with the module extension beside it (song.txt -> song.qmod); from
// stdin, to stdout.
std::string DefaultOutput(const std::string& song) {
    if (song == "-") return "-";
    return std::filesystem::path(song).replace_extension(".qmod").string();
}

}  // namespace

void AddCompileCommand(CLI::App& app) {
    auto* command =
        app.add_subcommand("compile", "Compile a song in the song notation into a module file");
    auto paths = std::make_shared<std::pair<std::string, std::string>>();  // input, output
    command->add_option("SONG", paths->first, "song notation source")->required();
    command->add_option("-o,--output", paths->second,
                        "module file to write (default: SONG with the extension .qmod)");
    command->callback([paths] {
        const auto& [song, output] = *paths;
        // Read where it lies: a text of hundreds of mebibytes is not copied
        // (the notation refuses long words before it copies them).
        const WholeFileView text(song);
        const auto bytes = CompileSong(text.Bytes(), song);
        text.CheckUnchanged();
        WriteWholeFile(output.empty() ? DefaultOutput(song) : output, bytes.data(), bytes.size());
    });
}
