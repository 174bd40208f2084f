// OpenVideoWriter: hands over to the video writer's module (see
// video_writer.h), loaded through ModuleFunction.
#include <string>

#include "tools/tool_module.h"
#include "tools/video_writer.h"

namespace {

using OpenFunction = CaptureWriter* (*)(const std::string&, VideoContainer, const std::string&,
                                        const CaptureFormat&);

}  // namespace

std::unique_ptr<CaptureWriter> OpenVideoWriter(const std::string& path, VideoContainer container,
                                               const std::string& codec,
                                               const CaptureFormat& format) {
    // The cast is unchecked: OpenFunction must match the signature the module exports, or the call
    // is undefined. A missing module or entry point throws before open is used.
    const auto open = reinterpret_cast<OpenFunction>(
        ModuleFunction("quarn-video.so", "QuarnOpenVideoWriter", "video files"));
    // Ownership of the raw pointer passes to the caller here; a null result would arrive as an
    // empty unique_ptr.
    return std::unique_ptr<CaptureWriter>(open(path, container, codec, format));
}
