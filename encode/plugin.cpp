/*
 * Finds a plugin file relative to the running program, loads it and returns the address of one
 * function in it. No handle is kept or closed, so returned addresses stay usable.
 */
#include "encode/plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>

#include "io/error.h"

namespace {

std::string ProgramFolder() {
    std::array<char, 4096> path{};
    // readlink adds no terminating zero; the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return ".";
    const std::string program(path.data(), static_cast<size_t>(length));
    return program.substr(0, program.rfind('/'));
}

void* Load(const std::string& name, const std::string& what) {
    const std::string folder = ProgramFolder();
    std::string reasons;
    for (const std::string& candidate :
         {folder + "/" + name, folder + "/" QUARN_PLUGIN_FROM_PROGRAM "/" + name}) {
        // A plugin already loaded is only counted again.
        if (void* plugin = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return plugin;
        // dlerror reports only the latest failure, so its text is saved before the next candidate
        // is tried.
        reasons += std::string(reasons.empty() ? "" : "; ") + dlerror();
    }
    throw QuarnError(name + " (for " + what + ") does not load: " + reasons);
}

}  // namespace

void* PluginFunction(const std::string& name, const char* function, const std::string& what) {
    void* entry = dlsym(Load(name, what), function);
    if (entry == nullptr) throw QuarnError(name + " has no " + function);
    return entry;
}
