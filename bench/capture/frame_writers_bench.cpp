// One 640 x 480 frame turned into Y4M planes, in SSE2 and a pixel at a time,
// beside a copy of the planes' bytes (the memory traffic no conversion can
// avoid). Instructions per pixel, which timings on a shared machine do not
// show:
//   valgrind --tool=callgrind --toggle-collect='ToYuvPlanes(*'
//     build/release/bench/capture/frame_writers_bench --benchmark_filter=Sse2
//     --benchmark_min_time=0.01
// (one command line; the total over calls / 307200 pixels).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "capture/frame_writers.h"

namespace {

constexpr size_t pixels = 640 * 480;

struct Frame {
    std::vector<uint16_t> screen = std::vector<uint16_t>(pixels);
    std::vector<uint8_t> planes = std::vector<uint8_t>(3 * pixels);
    Frame() {
        std::mt19937 random(1);
        for (uint16_t& pixel : screen) pixel = static_cast<uint16_t>(random());
    }
    YuvPlanes Planes() {
        return {planes.data(), planes.data() + pixels, planes.data() + 2 * pixels};
    }
};

template <void (*convert)(const uint16_t*, size_t, bool, YuvPlanes)>
void BM_YuvPlanes(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        convert(frame.screen.data(), pixels, false, frame.Planes());
        benchmark::DoNotOptimize(frame.planes.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
#ifdef __SSE2__
BENCHMARK(BM_YuvPlanes<ToYuvPlanes>)->Name("BM_YuvPlanesSse2");
#endif
BENCHMARK(BM_YuvPlanes<scalar::ToYuvPlanes>)->Name("BM_YuvPlanesScalar");

void BM_CopyPlanes(benchmark::State& state) {
    Frame frame;
    std::vector<uint8_t> copy(frame.planes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.planes.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(BM_CopyPlanes);

}  // namespace
