// Costs of the per-frame effect work: one warp frame (58804 pixels), one page
// drawn into the canvas (400 cells), and the largest reveal step. The warp's
// instructions per pixel, which timings on a shared machine do not show, are
// counted by warp_instructions.sh under callgrind, over the run of a fixed
// number of frames below.
#include <benchmark/benchmark.h>

#include <vector>

#include "effects/page_texts.h"
#include "effects/text_pages.h"
#include "effects/warp.h"
#include "pixels/pixel_format.h"

namespace {

void BM_RenderWarp(benchmark::State& state) {
    BuildWarpTables();
    for (int i = 0; i < 65536; ++i)
        textureTexels[i] = static_cast<uint16_t>(static_cast<uint8_t>(i * 13 + i / 256) * 257);
    uint8_t angle = 0;
    for (auto _ : state) {
        RenderWarp(0x8000, 0, 1200, angle++);
        benchmark::DoNotOptimize(warpBuffer);
    }
    state.SetItemsProcessed(state.iterations() * warpWidth * warpHeight);
    state.counters["pixels_per_frame"] = warpWidth * warpHeight;
}
BENCHMARK(BM_RenderWarp);
// Exactly 16 frames and no calibration runs, so that the instructions counted
// in RenderWarp are those of 16 frames.
BENCHMARK(BM_RenderWarp)->Iterations(16);

void BM_RenderPage(benchmark::State& state) {
    textKeyColour = 0xF800;
    int page = 0;
    for (auto _ : state) {
        RenderPage(pageTexts[page]);
        page = (page + 1) % pageCount;
        benchmark::DoNotOptimize(PageCanvas);
    }
    state.SetItemsProcessed(state.iterations() * pageLength);
}
BENCHMARK(BM_RenderPage);

void BM_DrawRevealRow319(benchmark::State& state) {
    std::vector<uint16_t> surface(canvasSize * canvasSize);
    for (auto _ : state) {
        DrawRevealRow(319, surface.data(), canvasSize * sizeof(uint16_t));
        benchmark::DoNotOptimize(surface.data());
    }
    state.SetItemsProcessed(state.iterations() * canvasSize * canvasSize);
}
BENCHMARK(BM_DrawRevealRow319);

}  // namespace
