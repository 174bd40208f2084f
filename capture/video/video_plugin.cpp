// OpenVideoWriter: a CaptureWriter over the handle of the video writer's
// plugin (see video_writer.h), whose plain C entry points
// (video_plugin_entry.h) are loaded through PluginFunction.
#include <array>
#include <string>

#include "io/error.h"
#include "encode/plugin.h"
#include "capture/video/video_plugin_entry.h"
#include "capture/video/video_writer.h"

namespace {

// F is a function type taken by decltype from the entry header, so the pointer's signature follows
// the declaration there. The name passed as text is not checked against it by the compiler.
template <typename F>
F* Entry(const char* function) {
    return PluginEntry<F>("quarn-video.so", function, "video files");
}

// Owns one plugin handle from construction to destruction. Each call passes the handle and the
// shared error_ buffer, and a false result becomes a QuarnError on this side of the boundary.
class ModuleVideoWriter final : public CaptureWriter {
  public:
    ModuleVideoWriter(const std::string& path, VideoContainer container, const std::string& codec,
                      const CaptureFormat& format)
        : open_(Entry<decltype(QuarnVideoOpenWriter)>("QuarnVideoOpenWriter")),
          writeFrame_(Entry<decltype(QuarnVideoWriteFrame)>("QuarnVideoWriteFrame")),
          writeRgbFrame_(Entry<decltype(QuarnVideoWriteRgbFrame)>("QuarnVideoWriteRgbFrame")),
          writeYuv420Frame_(
              Entry<decltype(QuarnVideoWriteYuv420Frame)>("QuarnVideoWriteYuv420Frame")),
          writeSound_(Entry<decltype(QuarnVideoWriteSound)>("QuarnVideoWriteSound")),
          finish_(Entry<decltype(QuarnVideoFinish)>("QuarnVideoFinish")),
          close_(Entry<decltype(QuarnVideoClose)>("QuarnVideoClose")) {
        // The entry points are looked up in the initializers, so a lookup that throws does so
        // before there is a handle to close. error_ is already zeroed here, although it is
        // declared last.
        writer_ = open_(path.c_str(), int(container), codec.c_str(), &format, error_.data(),
                        error_.size());
        // A constructor that throws never runs its own destructor, so close_ is not called with
        // the null handle.
        if (writer_ == nullptr) throw QuarnError(error_.data());
    }
    // Runs whether or not Finish was called or succeeded; the plugin must free the writer, as it
    // allocated it.
    ~ModuleVideoWriter() override { close_(writer_); }
    // A copy would hold the same handle and close it a second time.
    ModuleVideoWriter(const ModuleVideoWriter&) = delete;
    ModuleVideoWriter& operator=(const ModuleVideoWriter&) = delete;

    void WriteFrame(const uint16_t* pixels) override {
        Check(writeFrame_(writer_, pixels, error_.data(), error_.size()));
    }
    void WriteRgbFrame(const uint32_t* pixels) override {
        Check(writeRgbFrame_(writer_, pixels, error_.data(), error_.size()));
    }
    void WriteYuv420Frame(const YuvPlanes& planes) override {
        Check(writeYuv420Frame_(writer_, &planes, error_.data(), error_.size()));
    }
    void WriteSound(std::span<const int16_t> samples) override {
        Check(writeSound_(writer_, samples.data(), samples.size(), error_.data(), error_.size()));
    }
    void Finish() override { Check(finish_(writer_, error_.data(), error_.size())); }

  private:
    // Must follow its plugin call directly, because the next failing call overwrites the text in
    // error_.
    void Check(bool done) const {
        if (!done) throw QuarnError(error_.data());
    }

    decltype(&QuarnVideoOpenWriter) open_;
    decltype(&QuarnVideoWriteFrame) writeFrame_;
    decltype(&QuarnVideoWriteRgbFrame) writeRgbFrame_;
    decltype(&QuarnVideoWriteYuv420Frame) writeYuv420Frame_;
    decltype(&QuarnVideoWriteSound) writeSound_;
    decltype(&QuarnVideoFinish) finish_;
    decltype(&QuarnVideoClose) close_;
    void* writer_ = nullptr;
    std::array<char, 1024> error_{};
};

}  // namespace

std::unique_ptr<CaptureWriter> OpenVideoWriter(const std::string& path, VideoContainer container,
                                               const std::string& codec,
                                               const CaptureFormat& format) {
    return std::make_unique<ModuleVideoWriter>(path, container, codec, format);
}
