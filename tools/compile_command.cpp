// quarn-tool compile: song notation -> module file.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <utility>

#include "io/whole_file.h"
#include "music/authoring/module_file.h"
#include "music/authoring/song_notation.h"
#include "tools/commands.h"
#include "tools/tool_common.h"

void AddCompileCommand(CLI::App& app) {
    auto* command =
        app.add_subcommand("compile", "Compile a song in the song notation into a module file");
    auto paths = std::make_shared<std::pair<std::string, std::string>>();  // input, output
    command->add_option("SONG", paths->first, "song notation source")->required();
    command->add_option("-o,--output", paths->second, "module file to write")->required();
    command->callback([paths] {
        const auto& [song, output] = *paths;
        const auto text = ReadWholeFile(song);
        try {
            const auto bytes = Serialize(ReadSongNotation(std::string(text.begin(), text.end())));
            WriteWholeFile(output, bytes.data(), bytes.size());
        } catch (const NotationError& e) {
            throw QuarnError(song + ": " + e.what());
        } catch (const QuarnError& e) {
            throw QuarnError(song + ": " + e.what());
        }
    });
}
