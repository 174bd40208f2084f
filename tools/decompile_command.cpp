// quarn-tool decompile: module file -> song notation.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <utility>

#include "io/whole_file.h"
#include "music/authoring/module_file.h"
#include "music/authoring/song_notation.h"
#include "tools/commands.h"
#include "tools/tool_common.h"

// Nothing is read or converted here; the work sits in the callback, which CLI11 runs once parsing
// has filled both paths.
void AddDecompileCommand(CLI::App& app) {
    auto* command = app.add_subcommand("decompile", "Write a module file as song notation");
    // Shared with the callback, because parsing writes to these strings after this function has
    // returned.
    auto paths = std::make_shared<std::pair<std::string, std::string>>();  // input, output
    command->add_option("MODULE", paths->first, "module file")->required();
    command->add_option("-o,--output", paths->second, "song notation file to write")->required();
    command->callback([paths] {
        const auto& [module, output] = *paths;
        const auto bytes = ReadWholeFile(module);
        std::string text;
        try {
            // A parse error does not say which file it concerns, so the catch puts the module's
            // path in front. The text is complete before the output is written, so a module that
            // fails to parse never reaches WriteWholeFile.
            text = WriteSongNotation(Parse(bytes));
        } catch (const QuarnError& e) {
            throw QuarnError(module + ": " + e.what());
        }
        WriteWholeFile(output, text.data(), text.size());
    });
}
