// Every quarn-tool subcommand, added to the app in the order --help lists
// them; or the invoked one alone when `invoked` (the first argument) names
// one.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

void AddCommands(CLI::App& app, const char* invoked);
// Every subcommand's name, in that order.
std::vector<std::string> CommandNames();

void AddGifCommand(CLI::App& app);
void AddCompileCommand(CLI::App& app);
void AddDecompileCommand(CLI::App& app);
void AddBuildAssetsCommand(CLI::App& app);
void AddPreviewCommand(CLI::App& app);
void AddInfoCommand(CLI::App& app);
void AddTraceCommand(CLI::App& app);
void AddCaptureCommand(CLI::App& app);
void AddRenderCommand(CLI::App& app);
void AddIconCommand(CLI::App& app);
void AddPlayCommand(CLI::App& app);
