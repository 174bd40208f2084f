// quarn-tool icon [ICO] -o PNG: the largest image of an icon file (by
// default the program's own icon) as an RGBA PNG, decoded as the SDL host
// decodes the window's icon (without SDL).
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/resource_ids.h"
#include "platform/api.h"
#include "platform/icon_image.h"
#include "platform/win32/resources.h"
#include "tools/commands.h"
#include "encode/png_writer.h"
#include "io/whole_file.h"
#include "tools/tool_common.h"

namespace {

std::vector<uint8_t> BuiltInIcon() {
    const std::span<const uint8_t> bytes = platform::ResourceBytes(
        FindResourceA(nullptr, MAKEINTRESOURCEA(IDI_PROGRAM), RT_GROUP_ICON));
    if (bytes.empty()) throw QuarnError("the built-in icon is missing");
    return {bytes.begin(), bytes.end()};
}

// input: an icon file, or empty for the program's own.
void RunIcon(const std::string& input, const std::string& output) {
    const std::vector<uint8_t> bytes = input.empty() ? BuiltInIcon() : ReadWholeFile(input);
    const std::optional<platform::IconImage> icon = platform::DecodeIcon(bytes);
    if (!icon)
        throw QuarnError((input.empty() ? "the built-in icon" : input) +
                         ": no icon image this program can decode");
    std::vector<uint8_t> rgba;
    rgba.reserve(icon->argb.size() * 4);
    for (const uint32_t argb : icon->argb)
        rgba.insert(rgba.end(),
                    {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
    WritePng(output, icon->width, icon->height, rgba, PngChannels::rgba);
}

}  // namespace

void AddIconCommand(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "icon", "Write the intro's icon, or the largest image of an icon file, as PNG");
    auto input = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    command->add_option("ICO", *input, "icon file (default: the intro's own icon)");
    command->add_option("-o,--output", *output, "PNG file to write")->required();
    command->callback([input, output] { RunIcon(*input, *output); });
}
