// quarn-tool icon ICO -o PNG: the largest image of an icon file as an RGBA
// PNG, decoded as the SDL host decodes the window's icon (without SDL); the
// desktop entry of the Debian package uses it.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/icon_image.h"
#include "tools/commands.h"
#include "encode/png_writer.h"
#include "io/whole_file.h"
#include "tools/tool_common.h"

namespace {

void RunIcon(const std::string& input, const std::string& output) {
    const std::vector<uint8_t> bytes = ReadWholeFile(input);
    const std::optional<platform::IconImage> icon = platform::DecodeIcon(bytes);
    if (!icon) throw QuarnError(input + ": no icon image this program can decode");
    std::vector<uint8_t> rgba;
    rgba.reserve(icon->argb.size() * 4);
    for (const uint32_t argb : icon->argb)
        rgba.insert(rgba.end(),
                    {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
    WritePng(output, icon->width, icon->height, rgba, PngChannels::rgba);
}

}  // namespace

void AddIconCommand(CLI::App& app) {
    CLI::App* command =
        app.add_subcommand("icon", "Write the largest image of an icon file as PNG");
    auto input = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    command->add_option("ICO", *input, "icon file (e.g. resources/icon.ico)")->required();
    command->add_option("-o,--output", *output, "PNG file to write")->required();
    command->callback([input, output] { RunIcon(*input, *output); });
}
