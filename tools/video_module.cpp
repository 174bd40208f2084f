// OpenVideoWriter: loads the video writer's module (see video_writer.h) and
// hands over to it. The module is looked for beside the running quarn-tool
// (the build tree) and then where the package installs it.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <string>

#include "tools/tool_common.h"
#include "tools/video_writer.h"

namespace {

using OpenFunction = CaptureWriter* (*)(const std::string&, VideoContainer, const std::string&,
                                        const CaptureFormat&);

std::string ProgramFolder() {
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return ".";
    const std::string program(path.data(), static_cast<size_t>(length));
    return program.substr(0, program.rfind('/'));
}

OpenFunction LoadOpen() {
    static OpenFunction open = [] {
        const std::string folder = ProgramFolder();
        void* module = nullptr;
        std::string reasons;
        for (const std::string& candidate :
             {folder + "/quarn-video.so",
              folder + "/" QUARN_MODULE_FROM_PROGRAM "/quarn-video.so"}) {
            module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module != nullptr) break;
            reasons += std::string(reasons.empty() ? "" : "; ") + dlerror();
        }
        if (module == nullptr) throw ToolError("video files need quarn-video.so: " + reasons);
        return reinterpret_cast<OpenFunction>(dlsym(module, "QuarnOpenVideoWriter"));
    }();
    if (open == nullptr) throw ToolError("quarn-video.so has no video writer");
    return open;
}

}  // namespace

std::unique_ptr<CaptureWriter> OpenVideoWriter(const std::string& path, VideoContainer container,
                                               const std::string& codec,
                                               const CaptureFormat& format) {
    return std::unique_ptr<CaptureWriter>(LoadOpen()(path, container, codec, format));
}
