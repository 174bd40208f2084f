// quarn-tool build-assets: redraws every picture from resources/art/.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <vector>

#include "art/asset_builders.h"
#include "tools/commands.h"
#include "io/atomic_file.h"

namespace {

// The set is replaced together: every file is written whole beside its
// target before the first is renamed into place, so that a full disk or a
// failed write half-way leaves the old set, not a mix of old and new.
void WriteAssets(const std::vector<BuiltAsset>& assets, const std::string& directory) {
    std::vector<std::unique_ptr<AtomicFile>> files;
    for (const BuiltAsset& asset : assets) {
        files.push_back(std::make_unique<AtomicFile>(directory + "/" + asset.name));
        files.back()->WriteLast({asset.bytes});
        files.back()->Finish();
    }
    for (const auto& file : files) file->Commit();
    for (const BuiltAsset& asset : assets)
        std::printf("%s/%s: %zu bytes\n", directory.c_str(), asset.name.c_str(),
                    asset.bytes.size());
}

}  // namespace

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
    command->callback([] { WriteAssets(BuildAssets(artDirectory), outputDirectory); });
}
