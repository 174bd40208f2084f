// Video files through FFmpeg's libraries: the picture encoded and the sound
// muxed beside it, streamed frame by frame.
//
//   mkv   lossless: H.264 in its RGB mode at qp 0 (or FFV1), FLAC sound;
//         decoding gives back every pixel (widened to 8 bits) and sample
//   mp4   H.264 yuv420p (BT.601) + AAC, for sharing
//   webm  VP9 yuv420p + Opus
//   flac, ogg (Opus), mp3: the sound alone
//
// "-" is stdout, for the containers that are written front to back
// (Matroska, WebM, and the sound-only ones).
//
// The output is the same bytes from run to run (bit-exact muxing and coding).
//
// FFmpeg's libraries bring some 140 more shared libraries, which would cost
// every quarn-tool command 50 ms of loading; so the writer is a plugin of its
// own (quarn-video.so, beside quarn-tool or in LIBDIR/quarn when installed),
// loaded by OpenVideoWriter the first time a video file is asked for.
#pragma once

#include <memory>
#include <string>

#include "capture/frame_writers.h"

enum class VideoContainer { mkv, mp4, webm, flac, ogg, mp3 };

// Whether the container can go to stdout, written with no seek back.
constexpr bool Streamable(VideoContainer container) { return container != VideoContainer::mp4; }

// `codec`: empty for the container's default, "ffv1" (mkv only), or the name
// of a libavcodec encoder. QuarnError when the plugin cannot be loaded, this
// libavcodec lacks an encoder or the file cannot be made; nothing is left
// under `path` unless Finish succeeds.
std::unique_ptr<CaptureWriter> OpenVideoWriter(const std::string& path, VideoContainer container,
                                               const std::string& codec,
                                               const CaptureFormat& format);
