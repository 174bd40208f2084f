// The writers a capture streams to: each frame of virtual time goes in as the
// display's 16-bit pixels the moment it is made, and the sound, cut to the
// picture's length, goes to the writers whose files carry it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "io/error.h"
#include "pixels/rgb_table.h"

struct CaptureFormat {
    int width = 640, height = 480;  // of the frames handed to the writer
    bool rgb555 = false;            // pixel layout: 5-5-5 rather than 5-6-5
    uint32_t fpsNumerator = 60, fpsDenominator = 1;
    uint32_t sampleRate = 44100;
    // For the lossy video encoders: the constant rate factor and the speed
    // preset (x264's names; VP9's cpu-used as a number), -1 and "" for the
    // defaults.
    int crf = -1;
    char preset[16] = "";
};

struct YuvPlanes {
    uint8_t *y, *u, *v;
};

class CaptureWriter {
  public:
    virtual ~CaptureWriter() = default;
    virtual void WriteFrame(const uint16_t* pixels) = 0;  // width * height, rows back to back
    // A frame already widened to 0x00RRGGBB, as a fitted picture is: only
    // the video files take it (QuarnError from the others).
    virtual void WriteRgbFrame(const uint32_t*) {
        throw QuarnError("this format takes only the display's own pixels");
    }
    // A fitted frame already in 4:2:0: rows of `width` Y samples, then of
    // width / 2 Cb and of width / 2 Cr. Only mp4 and webm take it.
    virtual void WriteYuv420Frame(const YuvPlanes&) {
        throw QuarnError("this format takes no 4:2:0 pictures");
    }
    virtual void WriteSound(std::span<const int16_t>) {}  // 16-bit mono
    // Completes the files and renames them into place; without it nothing is
    // left under the promised names. QuarnError on failure.
    virtual void Finish() = 0;
};

// The Y, Cb and Cr planes of `count` pixels (pixels/bt601.h). Sixteen pixels
// at a time where the build has SSE2; scalar::ToYuvPlanes is the one-pixel
// form, kept for the targets without it and for the tests.
void ToYuvPlanes(const uint16_t* pixels, size_t count, bool rgb555, YuvPlanes planes);
namespace scalar {
void ToYuvPlanes(const uint16_t* pixels, size_t count, bool rgb555, YuvPlanes planes);
}  // namespace scalar

// Raw: the 16-bit pixels little-endian, frames back to back ("-": stdout).
std::unique_ptr<CaptureWriter> OpenRawWriter(const std::string& path, const CaptureFormat& format);
// YUV4MPEG2, 4:4:4, BT.601 limited range ("-": stdout).
std::unique_ptr<CaptureWriter> OpenY4mWriter(const std::string& path, const CaptureFormat& format);
// One 8-bit RGB PNG per frame: NAME.png gives NAME-000001.png, NAME-000002.png, ...
// A sequence that is not finished is removed, frames written so far included.
std::unique_ptr<CaptureWriter> OpenPngWriter(const std::string& path, const CaptureFormat& format);
// The file of frame `frame` (from 1) of the sequence `path` names.
std::string PngFrameName(const std::string& path, uint64_t frame);

// Enlarges every frame by a whole factor, nearest neighbour, before handing it
// on; `inner` was opened for the enlarged size.
std::unique_ptr<CaptureWriter> OpenEnlarger(std::unique_ptr<CaptureWriter> inner, int width,
                                            int height, int factor);
