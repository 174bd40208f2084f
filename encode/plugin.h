// quarn-tool's plugins: shared objects holding what brings in libraries most
// commands never use (FFmpeg's for video files, SDL for live sound), loaded
// the first time a command asks for them so that every other command starts
// without loading those libraries.
#pragma once

#include <string>

// The entry point `function` of the plugin file `name` (e.g. "quarn-video.so"),
// looked for beside the running quarn-tool (the build tree) and then where the
// package installs plugins. `what` says in an error what the plugin is for.
// QuarnError when neither place has a plugin that loads, or it lacks `function`.
void* PluginFunction(const std::string& name, const char* function, const std::string& what);

// The same, typed as the function `F` the plugin's header declares.
template <typename F>
F* PluginEntry(const std::string& name, const char* function, const std::string& what) {
    return reinterpret_cast<F*>(PluginFunction(name, function, what));
}
