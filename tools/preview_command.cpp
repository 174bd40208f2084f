// quarn-tool preview: a still of the intro as a PNG.
#include <CLI/CLI.hpp>

#include "effects/page_texts.h"
#include "tools/commands.h"
#include "encode/png_writer.h"
#include "tools/option_parsing.h"
#include "tools/preview.h"
#include "io/whole_file.h"

void AddPreviewCommand(CLI::App& app) {
    auto* command = app.add_subcommand(
        "preview",
        "Render a still (background, first warp frame, sprite, a whole text page) as a PNG");
    static std::string output;
    static std::string resources = "resources";
    static int page = 1;
    static int layoutName = 565;
    command->add_option("-o,--output", output, "PNG file to write")->required();
    command->add_option("--resources", resources, "Folder with the pictures")
        ->capture_default_str();
    command->add_option("--page", page, "Text page shown, 1..4")
        ->check(IntegerIn(1, pageCount))
        ->capture_default_str();
    command->add_option("--pixel-format", layoutName, "Layout of the display's pixels")
        ->check(CLI::IsMember({565, 555}))
        ->capture_default_str();
    command->callback([] {
        const PreviewSources sources{
            ReadWholeFile(resources + "/background.gif"), ReadWholeFile(resources + "/sprite.gif"),
            ReadWholeFile(resources + "/font.tga"), ReadWholeFile(resources + "/texture.tga")};
        const PixelFormatInfo layout = layoutName == 565 ? AnalyseMasks(0xF800, 0x07E0, 0x001F)
                                                         : AnalyseMasks(0x7C00, 0x03E0, 0x001F);
        WritePng(output, screenWidth, screenHeight,
                 ExpandToRgb(ComposeStill(sources, layout, page), layout));
    });
}
