// quarn-tool preview: a still of the intro as a PNG.
#include <CLI/CLI.hpp>

#include "app/resource_data.h"
#include "app/resource_ids.h"
#include "effects/page_texts.h"
#include "tools/commands.h"
#include "encode/png_writer.h"
#include "tools/option_parsing.h"
#include "tools/preview.h"
#include "io/error.h"
#include "io/whole_file.h"

namespace {

// A picture from `folder`, or the one built into the program when no folder is given.
std::vector<uint8_t> ReadPicture(const std::string& folder, const char* file,
                                 const char* resource) {
    // A given folder must hold every picture: a file missing there is not replaced by the built-in
    // one.
    if (!folder.empty()) return ReadWholeFile(folder + "/" + file);
    const ResourceData built = LoadResourceData(resource);
    if (built.status != ResourceStatus::loaded)
        throw QuarnError(std::string("the built-in ") + file + " is missing");
    return {built.bytes.begin(), built.bytes.end()};
}

}  // namespace

void AddPreviewCommand(CLI::App& app) {
    auto* command = app.add_subcommand(
        "preview",
        "Render a still (background, first warp frame, sprite, a whole text page) as a PNG");
    // Static because the options store into these variables and the callback reads them during the
    // parse, after this function has returned. The initial values are the defaults the help shows.
    static std::string output;
    static std::string resources;
    static int page = 1;
    static int layoutName = 565;
    command->add_option("-o,--output", output, "PNG file to write")->required();
    command->add_option("--resources", resources,
                        "Folder with the pictures (default: the ones built into quarn-tool)");
    command->add_option("--page", page, "Text page shown, 1..4")
        ->transform(IntegerIn(1, pageCount))
        ->capture_default_str();
    command->add_option("--pixel-format", layoutName, "Layout of the display's pixels")
        ->check(CLI::IsMember({565, 555}))
        ->capture_default_str();
    command->callback([] {
        // The members are filled by position and share one type, so a swapped pair would still
        // compile; keep the order background, sprite, font, texture.
        const PreviewSources sources{ReadPicture(resources, "background.gif", backgroundResource),
                                     ReadPicture(resources, "sprite.gif", spriteResource),
                                     ReadPicture(resources, "font.tga", fontResource),
                                     ReadPicture(resources, "texture.tga", textureResource)};
        // Masks go red, green, blue. 0x07E0 has six green bits and 0x03E0 five, which is how
        // ExpandToRgb tells the layouts apart. The option check admits only 565 and 555, so the
        // second branch means 555.
        const PixelFormatInfo layout = layoutName == 565 ? AnalyseMasks(0xF800, 0x07E0, 0x001F)
                                                         : AnalyseMasks(0x7C00, 0x03E0, 0x001F);
        // The still is composed and expanded before WritePng is entered, so a picture that fails
        // to decode throws before any output is begun. Both calls need the same layout, or the
        // colour bits would be split in the wrong places.
        WritePng(output, screenWidth, screenHeight,
                 ExpandToRgb(ComposeStill(sources, layout, page), layout));
    });
}
