// What drawing a frame costs the desktop program with each picture filter,
// full screen at 1920x1080 and 3840x2160 on an X server of the benchmark's
// own (Xvfb):
// - through GL (Mesa's llvmpipe there): GlPresenter's upload, draw and swap
//   without waiting for a refresh, as wall time, since llvmpipe's threads do
//   the drawing, and as the CPU time of all threads;
// - through SDL's renderer, the fallback without GL (SDL's software
//   renderer there, where crt is drawn as sharp): the host's present, as the
//   main thread's CPU time, which does all of it (the wall time also counts
//   the host's pacing to the refresh rate).
// The frame itself is made beforehand; intro_bench's RenderFrame is what
// making one costs.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/gl_presenter.h"
#include "platform/sdl/sdl_host.h"
#include "platform/win32/direct_draw.h"
#include "platform/win32/host.h"
#include "tests/support/x_server.h"

namespace {

struct Size {
    int width, height;
};
constexpr Size sizes[] = {{1920, 1080}, {3840, 2160}};

// One server per size, kept for the whole run; DISPLAY names it.
bool UseServerOfSize(Size size) {
    static std::map<int, std::pair<std::unique_ptr<ChildProcess>, std::string>> servers;
    auto& [server, display] = servers[size.width];
    if (display.empty())
        display = StartServer(
            server, std::to_string(size.width) + "x" + std::to_string(size.height) + "x24");
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return !display.empty();
}

// SDL's video on the server; a loaded machine now and then refuses the
// first connection.
bool OpenVideo() {
    for (int attempt = 0; attempt < 5; ++attempt)
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    return false;
}

// CPU time of the whole process.
double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A frame with something in every pixel.
std::vector<uint16_t> TestFrame() {
    std::vector<uint16_t> pixels(640 * 480);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(i * 2654435761u >> 16);
    return pixels;
}

const std::vector<uint16_t> pixels = TestFrame();
const platform::Frame frame{pixels.data(), 640, 480, platform::rgb565Masks, 640};

// Arguments: filter, size.
void BM_GlFrame(benchmark::State& state) {
    const auto filter = platform::Filter(state.range(0));
    const Size size = sizes[state.range(1)];
    if (!UseServerOfSize(size) || !OpenVideo()) {
        state.SkipWithError("no X server");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("filter_bench", 0, 0, size.width, size.height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN_DESKTOP);
    std::string why;
    std::unique_ptr<platform::GlPresenter> gl =
        window != nullptr ? platform::GlPresenter::Create(window, false, why) : nullptr;
    if (gl != nullptr) {
        const platform::Placement placement =
            platform::PlaceFrame(platform::Scaling::fit, size.width, size.height, 640, 480);
        gl->Draw(frame, placement, filter);  // the first makes the texture
        const double before = ProcessSeconds();
        for (auto _ : state) gl->Draw(frame, placement, filter);
        state.counters["fps"] =
            benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        // The work of all the process's threads, llvmpipe's among them: what
        // a loaded machine cannot hide.
        state.counters["all_threads_ms"] =
            (ProcessSeconds() - before) / double(state.iterations()) * 1e3;
    } else {
        state.SkipWithError(("no GL: " + why).c_str());
    }
    gl.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_GlFrame)
    ->ArgNames({"filter", "size"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: filter, size.
void BM_SdlRendererFrame(benchmark::State& state) {
    if (!UseServerOfSize(sizes[state.range(1)])) {
        state.SkipWithError("no X server");
        return;
    }
    setenv("SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so", 1);
    platform::DesktopOptions options;
    options.filter = platform::Filter(state.range(0));
    platform::SdlHost host(options);
    const HWND window = reinterpret_cast<HWND>(uintptr_t{1});
    host.WindowCreated(window, "filter_bench", {});
    host.WindowShown(window);
    if (host.StartDisplayStep(platform::DisplayStep::create, window) != DD_OK ||
        host.StartDisplayStep(platform::DisplayStep::cooperativeLevel, window) != DD_OK) {
        state.SkipWithError("the display did not start");
        return;
    }
    host.Present(frame);
    for (auto _ : state) host.Present(frame);
    host.WindowDestroyed(window);
    unsetenv("SDL_OPENGL_LIBRARY");
}
BENCHMARK(BM_SdlRendererFrame)
    ->ArgNames({"filter", "size"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
