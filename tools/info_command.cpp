// quarn-tool info: what a module holds and how long one pass of it lasts.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "tools/commands.h"
#include "render/module_player.h"
#include "io/whole_file.h"
#include "tools/tool_common.h"

namespace {

// Names are bytes; each byte outside printable ASCII becomes \u00XX.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        // Plain char may be signed. Without the cast byte 0xE9 would be negative, pass as below 32
        // and print as ffffffe9 instead of 00e9.
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 32 || byte > 126) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Without passTicks both passTicks and passSeconds become null, so the keys are present either
// way. trackCount is the highest track number, counted from 0, hence the + 1 for the number of
// tracks.
std::string Json(const Module& m, std::optional<int64_t> passTicks) {
    std::string out = "{\"name\":" + JsonString(m.name) +
                      ",\"revision\":" + std::to_string(m.revision) +
                      ",\"ticksPerFrame\":" + std::to_string(m.tickMultiplier) +
                      ",\"positions\":" + std::to_string(m.positionCount) +
                      ",\"restartPosition\":" + std::to_string(m.restartPosition) +
                      ",\"trackLength\":" + std::to_string(m.trackLength) +
                      ",\"tracks\":" + std::to_string(m.trackCount + 1) + ",\"subsongs\":[";
    for (int s = 0; s < m.subsongCount; ++s)
        out += (s ? "," : "") + std::to_string(m.subsongStarts[s]);
    out += "],\"instruments\":[";
    // Instruments are numbered from 1, and the number is also the index into the array, so entry 0
    // is not listed.
    for (int i = 1; i <= m.instrumentCount; ++i) {
        out += (i > 1 ? "," : "") + std::string("{\"number\":") + std::to_string(i) +
               ",\"name\":" + JsonString(m.instruments[i].name) + "}";
    }
    out += "],\"passTicks\":" + (passTicks ? std::to_string(*passTicks) : "null");
    char seconds[32];
    if (passTicks)
        std::snprintf(seconds, sizeof seconds, "%.2f", *passTicks / (50.0 * m.tickMultiplier));
    out += std::string(",\"passSeconds\":") + (passTicks ? seconds : "null") + "}\n";
    return out;
}

// Shows the same facts as Json for a human reader. Labels are padded to one width so the values
// line up, and names go through PrintableText, as they may hold arbitrary bytes.
std::string Text(const Module& m, std::optional<int64_t> passTicks) {
    std::string out;
    auto line = [&](const char* label, const std::string& value) { out += label + value + "\n"; };
    line("name:            ", PrintableText(m.name));
    line("revision:        ", std::to_string(m.revision));
    line("ticks per frame: ", std::to_string(m.tickMultiplier));
    line("positions:       ",
         std::to_string(m.positionCount) + ", restart at " + std::to_string(m.restartPosition));
    line("track length:    ", std::to_string(m.trackLength) + " rows");
    line("tracks:          ",
         std::to_string(m.trackCount + 1) + " (0.." + std::to_string(m.trackCount) + ")");
    // With no sub-songs the loop below adds nothing and the line reads "none"; with two it reads
    // like "2, starting at 0 12".
    std::string subsongs =
        m.subsongCount == 0 ? "none" : std::to_string(m.subsongCount) + ", starting at";
    for (int s = 0; s < m.subsongCount; ++s) subsongs += " " + std::to_string(m.subsongStarts[s]);
    line("sub-songs:       ", subsongs);
    line("one pass:        ", passTicks ? FormatDuration(*passTicks, m.tickMultiplier) + " (" +
                                              std::to_string(*passTicks) + " ticks)"
                                        : "does not come back within an hour");
    line("instruments:     ", std::to_string(m.instrumentCount));
    for (int i = 1; i <= m.instrumentCount; ++i) {
        char number[16];
        // Numbers are padded to three places so that the names align up to instrument 999.
        std::snprintf(number, sizeof number, "  %3d ", i);
        out += number + PrintableText(m.instruments[i].name) + "\n";
    }
    return out;
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
    auto* command =
        app.add_subcommand("info", "Describe a module: header, instruments, length of one pass");
    // Both values outlive this function through the callback's copies, since parsing sets them
    // later; json stays false unless the flag is given.
    auto path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    command->add_option("MODULE", *path, "module file or song notation")->required();
    command->add_flag("--json", *json, "one JSON object instead of text");
    command->callback([path, json] {
        const auto bytes = ReadModule(*path);
        const auto sequencer = LoadSequencer(bytes, *path);
        // The length is worked out once, before the format is chosen, so text and JSON report the
        // same pass.
        const auto passTicks = PassTicks(*sequencer, 0);
        const std::string out =
            *json ? Json(sequencer->module, passTicks) : Text(sequencer->module, passTicks);
        // Both formats already end in a newline, so the string goes out exactly as built.
        std::fwrite(out.data(), 1, out.size(), stdout);
    });
}
