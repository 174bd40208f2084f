// The plain C entry points of quarn-video.so. The plugin carries its own C++
// runtime while quarn-tool links one into itself, so nothing of either
// crosses: a writer is a handle, and a failure comes back as false (null for
// the opening) with its message in `error` (at most `errorSize` bytes,
// always terminated).
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/frame_writers.h"

extern "C" {

// `container`: a VideoContainer.
void* QuarnVideoOpenWriter(const char* path, int container, const char* codec,
                           const CaptureFormat* format, char* error, size_t errorSize);
bool QuarnVideoWriteFrame(void* writer, const uint16_t* pixels, char* error, size_t errorSize);
bool QuarnVideoWriteRgbFrame(void* writer, const uint32_t* pixels, char* error, size_t errorSize);
bool QuarnVideoWriteYuv420Frame(void* writer, const YuvPlanes* planes, char* error,
                                size_t errorSize);
bool QuarnVideoWriteSound(void* writer, const int16_t* samples, size_t count, char* error,
                          size_t errorSize);
bool QuarnVideoFinish(void* writer, char* error, size_t errorSize);
// Frees the writer; unless finished, its files are removed.
void QuarnVideoClose(void* writer);
}
