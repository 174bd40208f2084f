// quarn-video.so's entry points (video/video_plugin_entry.h) around the video
// writer: every exception is caught here and handed over as text.
#include "capture/video/video_plugin_entry.h"

#include <cstdio>
#include <exception>
#include <string>

#include "capture/video/video_writer.h"

extern "C" CaptureWriter* QuarnOpenVideoWriter(const std::string& path, VideoContainer container,
                                               const std::string& codec,
                                               const CaptureFormat& format);

namespace {

// Runs the work and turns an exception into false plus a message. On success the error buffer is
// left untouched, so callers may read it only after a failure.
template <typename Work>
bool Guarded(char* error, size_t errorSize, Work work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        // The "%s" keeps percent signs in the message from being read as a format. A longer
        // message is cut to errorSize - 1 characters and a terminator.
        std::snprintf(error, errorSize, "%s", e.what());
    } catch (...) {
        std::snprintf(error, errorSize, "the video writer failed");
    }
    return false;
}

// The cast is valid only for a handle made from a CaptureWriter pointer, as the opening returns; a
// pointer to a derived class could have another address.
CaptureWriter* Writer(void* writer) { return static_cast<CaptureWriter*>(writer); }

}  // namespace

void* QuarnVideoOpenWriter(const char* path, int container, const char* codec,
                           const CaptureFormat* format, char* error, size_t errorSize) {
    // Stays null when the opening throws, as the assignment is then never reached; so Guarded's
    // result can be dropped.
    CaptureWriter* writer = nullptr;
    Guarded(error, errorSize, [&] {
        writer = QuarnOpenVideoWriter(path, VideoContainer(container), codec, *format);
    });
    return writer;
}

bool QuarnVideoWriteFrame(void* writer, const uint16_t* pixels, char* error, size_t errorSize) {
    return Guarded(error, errorSize, [&] { Writer(writer)->WriteFrame(pixels); });
}

// A writer that does not override this method throws from the base class, which arrives here as
// false with that message.
bool QuarnVideoWriteRgbFrame(void* writer, const uint32_t* pixels, char* error, size_t errorSize) {
    return Guarded(error, errorSize, [&] { Writer(writer)->WriteRgbFrame(pixels); });
}

bool QuarnVideoWriteYuv420Frame(void* writer, const YuvPlanes* planes, char* error,
                                size_t errorSize) {
    return Guarded(error, errorSize, [&] { Writer(writer)->WriteYuv420Frame(*planes); });
}

bool QuarnVideoWriteSound(void* writer, const int16_t* samples, size_t count, char* error,
                          size_t errorSize) {
    // The span only refers to the caller's samples, which must stay valid during the call.
    return Guarded(error, errorSize, [&] { Writer(writer)->WriteSound({samples, count}); });
}

bool QuarnVideoFinish(void* writer, char* error, size_t errorSize) {
    return Guarded(error, errorSize, [&] { Writer(writer)->Finish(); });
}

void QuarnVideoClose(void* writer) { delete Writer(writer); }
