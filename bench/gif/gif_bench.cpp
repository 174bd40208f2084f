// Decoding time per pixel, ours beside giflib's DGifSlurp on the same bytes:
// the intro's 640x480 background (drawn areas, long strings) and a 2000x1500
// noisy picture (short strings, the table fills and resets constantly).
#include <benchmark/benchmark.h>

#include <string>

#include "gif/gif_reader.h"
#include "tests/support/files.h"
#include "tests/support/gif_test_encoder.h"
#include "tests/support/giflib_reference.h"

namespace {

using namespace gif_test;

struct Picture {
    int width, height;
    std::vector<uint8_t> bytes;
};

Picture Background() { return {640, 480, ReadResource("background.gif")}; }

Picture Noise() {
    ImageSpec image{.width = 2000, .height = 1500, .minCodeSize = 8};
    image.pixels = NoisePixels(image.width, image.height, 256, 99);
    return {image.width, image.height,
            GifWriter().Header(2000, 1500, MakeTable(8)).Image(image).Trailer().bytes()};
}

const Picture& Get(int which) {
    static const Picture pictures[] = {Background(), Noise()};
    return pictures[which];
}

void SetCounters(benchmark::State& state, const Picture& picture) {
    // Inverted pixel rate: CPU seconds per pixel, printed with an SI prefix (n = ns).
    state.counters["per_pixel"] = benchmark::Counter(
        static_cast<double>(picture.width) * picture.height,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(picture.width) + "x" + std::to_string(picture.height));
}

void BM_DecodeGif(benchmark::State& state) {
    const Picture& picture = Get(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto image = DecodeGif(picture.bytes);
        if (!image) state.SkipWithError("no image");
        benchmark::DoNotOptimize(image);
    }
    SetCounters(state, picture);
}

void BM_GiflibSlurp(benchmark::State& state) {
    const Picture& picture = Get(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!SlurpWithGiflib(picture.bytes)) state.SkipWithError("giflib failed");
    }
    SetCounters(state, picture);
}

BENCHMARK(BM_DecodeGif)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiflibSlurp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
