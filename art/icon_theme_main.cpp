// quarn_icon_theme ART_DIR OUT_DIR SIZE...: the program icon drawn at each
// size as OUT_DIR/SIZExSIZE/apps/quarn.png, the layout of the desktop's
// hicolor icon theme. Run by the build for the package.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "art/asset_builders.h"
#include "encode/png_writer.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: quarn_icon_theme ART_DIR OUT_DIR SIZE...\n");
        return 2;
    }
    try {
        for (int i = 3; i < argc; ++i) {
            const int size = std::stoi(argv[i]);
            const std::string side = std::to_string(size);
            const std::filesystem::path folder =
                std::filesystem::path(argv[2]) / (side + "x" + side) / "apps";
            std::filesystem::create_directories(folder);
            WritePng((folder / "quarn.png").string(), size, size, DrawIconRgba(argv[1], size),
                     PngChannels::rgba);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarn_icon_theme: %s\n", e.what());
        return 1;
    }
    return 0;
}
