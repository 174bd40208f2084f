// quarn-tool's modules: shared objects holding what brings in libraries most
// commands never use (FFmpeg's for video files, SDL for live sound), loaded
// the first time a command asks for them so that every other command starts
// without loading those libraries.
#pragma once

#include <string>

// The entry point `function` of the module file `name` (e.g. "quarn-video.so"),
// looked for beside the running quarn-tool (the build tree) and then where the
// package installs modules. `what` says in an error what needs the module.
// ToolError when neither place has a module that loads, or it lacks `function`.
void* ModuleFunction(const std::string& name, const char* function, const std::string& what);
