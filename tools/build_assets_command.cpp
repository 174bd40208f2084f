// quarn-tool build-assets: redraws every picture from resources/art/.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "art/asset_builders.h"
#include "tools/commands.h"
#include "io/whole_file.h"

void AddBuildAssetsCommand(CLI::App& app) {
    auto* command =
        app.add_subcommand("build-assets",
                           "Draw background.gif, sprite.gif, font.tga, texture.tga and icon.ico "
                           "from their sources");
    static std::string outputDirectory;
    static std::string artDirectory = "resources/art";
    command
        ->add_option("OUTDIR", outputDirectory,
                     "Where to write the files (resources/ to update them)")
        ->required();
    command->add_option("--art", artDirectory, "Folder with font.txt and the palette files")
        ->capture_default_str();
    command->callback([] {
        for (const BuiltAsset& asset : BuildAssets(artDirectory)) {
            const std::string path = outputDirectory + "/" + asset.name;
            WriteWholeFile(path, asset.bytes.data(), asset.bytes.size());
            std::printf("%s: %zu bytes\n", path.c_str(), asset.bytes.size());
        }
    });
}
