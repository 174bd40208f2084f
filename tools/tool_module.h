// quarn-tool's modules: shared objects holding what brings in libraries most
// commands never use (FFmpeg's for video files, SDL for live sound), loaded
// the first time a command asks for them so that every other command starts
// without loading those libraries.
#pragma once

#include <string>

// The entry point `function` of the module file `name` (e.g. "quarn-video.so"),
// looked for beside the running quarn-tool (the build tree) and then where the
// package installs modules. `what` says in an error what the module is for.
// ToolError when neither place has a module that loads, or it lacks `function`.
void* ModuleFunction(const std::string& name, const char* function, const std::string& what);

// The same, typed as the function `F` the module's header declares.
template <typename F>
F* ModuleEntry(const std::string& name, const char* function, const std::string& what) {
    return reinterpret_cast<F*>(ModuleFunction(name, function, what));
}
