#include "tools/commands.h"

#include <CLI/CLI.hpp>

void AddCommands(CLI::App& app) {
    AddGifCommand(app);
    AddCompileCommand(app);
    AddDecompileCommand(app);
    AddBuildAssetsCommand(app);
    AddPreviewCommand(app);
    AddInfoCommand(app);
    AddTraceCommand(app);
    AddCaptureCommand(app);
    AddRenderCommand(app);
    AddIconCommand(app);
    AddPlayCommand(app);
}
