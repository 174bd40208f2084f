// The picture made large for sharing, as the desktop's `fit` shows it: the
// 640 x 480 frame as large as fits the output at its 4:3 aspect, centred on
// black. It is blown up nearest neighbour to the whole factor at or above
// that size and the rest of the way averaged down by area, so every pixel
// stays a sharp block with at most one blended row or column at its edges.
// Video sites re-encode by the height they are given, so the picture for
// them is a common size (1080p), not the frame's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/frame_writers.h"

struct SharpFitPlan {
    int outputWidth, outputHeight;
    int left, top;      // of the picture, even
    int width, height;  // the picture's, 4:3 and even
    int factor;         // the whole factor it is blown up to first
};

// The plan for an output of `width` x `height` (both even, at least 8 x 6)
// and frames of frameWidth x frameHeight (4:3).
SharpFitPlan PlanSharpFit(int width, int height, int frameWidth, int frameHeight);

// Each output column's (or row's) share of the frame's columns: the
// blown-up frame's pixels it covers, in units of one output pixel's width
// divided by the total `weightSum` (= factor x frame size), for the
// columns `first`, first + 1, ...
struct AreaSpan {
    int first;
    std::vector<uint32_t> weights;
};
std::vector<AreaSpan> AreaSpans(int outputSize, int frameSize, int factor);

// What the fitted picture goes on as: widened to 0x00RRGGBB (WriteRgbFrame),
// or in 4:2:0 for the lossy video files (WriteYuv420Frame).
enum class FitOutput { rgb, yuv420 };

// `inner` was opened for the output's size.
std::unique_ptr<CaptureWriter> OpenSharpFit(std::unique_ptr<CaptureWriter> inner,
                                            const SharpFitPlan& plan, int frameWidth,
                                            int frameHeight, bool rgb555, FitOutput output);
