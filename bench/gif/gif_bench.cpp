// Our GIF decoding against giflib's on the same bytes, each of our runs
// followed by one of giflib's so both see the same machine load:
// - in process, DecodeGif against DGifSlurp;
// - whole processes, `quarn-tool gif FILE OUT` against giflib_gif_dump (the
//   smallest giflib program writing the same dump).
// x_giflib is our median time over giflib's. The pictures: the intro's
// background, a 640x480 photo-like picture (gradients with grain), a
// 2000x1500 noise (short strings, the table fills and resets constantly)
// and a 2000x1500 gradient (long strings).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "gif/gif_reader.h"
#include "tests/support/files.h"
#include "tests/support/gif_test_encoder.h"
#include "tests/support/giflib_reference.h"
#include "tests/support/process.h"
#include "tests/support/tool.h"

namespace {

using namespace gif_test;
using Clock = std::chrono::steady_clock;

struct Picture {
    std::string name;
    int width, height;
    std::vector<uint8_t> bytes;
    std::string path;  // the bytes as a file, for the process runs
};

Picture Encoded(std::string name, int width, int height, std::vector<uint8_t> pixels) {
    const ImageSpec image{.width = width, .height = height, .minCodeSize = 8, .pixels = pixels};
    return {std::move(name),
            width,
            height,
            GifWriter().Header(width, height, MakeTable(8)).Image(image).Trailer().bytes(),
            {}};
}

std::vector<uint8_t> GradientPixels(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x / 8 + y / 6);
    return pixels;
}

std::vector<Picture> MakePictures() {
    std::vector<Picture> pictures{
        {"background", 640, 480, ReadResource("background.gif"), {}},
        Encoded("photo", 640, 480, SmoothPixels(640, 480, 256, 3)),
        Encoded("noise", 2000, 1500, NoisePixels(2000, 1500, 256, 99)),
        Encoded("gradient", 2000, 1500, GradientPixels(2000, 1500)),
    };
    // Named after the process, so that runs at once do not share files.
    const auto folder = std::filesystem::temp_directory_path();
    const std::string prefix = "quarn_gif_bench_" + std::to_string(getpid()) + "_";
    for (Picture& p : pictures) {
        p.path = (folder / (prefix + p.name + ".gif")).string();
        std::ofstream(p.path, std::ios::binary)
            .write(reinterpret_cast<const char*>(p.bytes.data()),
                   static_cast<std::streamsize>(p.bytes.size()));
    }
    return pictures;
}

// The pictures' files and the processes' dumps go when the run ends.
struct Pictures {
    std::vector<Picture> all = MakePictures();
    ~Pictures() {
        for (const Picture& p : all)
            for (const std::string& path : {p.path, p.path + ".dump"})
                std::filesystem::remove(path);
    }
};

const Picture& Get(const benchmark::State& state) {
    static const Pictures pictures;
    return pictures.all[static_cast<size_t>(state.range(0))];
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Times `ours` as the benchmark's figure and `theirs` right after it;
// `prepare` runs untimed before each.
template <typename Ours, typename Theirs, typename Prepare>
void Compare(benchmark::State& state, const Picture& picture, Ours ours, Theirs theirs,
             Prepare prepare) {
    std::vector<double> ourTimes, theirTimes;
    for (auto _ : state) {
        prepare();
        const auto ourStart = Clock::now();
        if (!ours()) state.SkipWithError("ours failed");
        const double ourTime = Seconds(Clock::now() - ourStart);
        prepare();
        const auto theirStart = Clock::now();
        if (!theirs()) state.SkipWithError("giflib failed");
        const double theirTime = Seconds(Clock::now() - theirStart);
        state.SetIterationTime(ourTime);
        ourTimes.push_back(ourTime);
        theirTimes.push_back(theirTime);
    }
    const double pixels = static_cast<double>(picture.width) * picture.height;
    state.counters["ns_per_pixel"] = Median(ourTimes) / pixels * 1e9;
    state.counters["giflib_ms"] = Median(theirTimes) * 1e3;
    state.counters["x_giflib"] = Median(ourTimes) / Median(theirTimes);
    state.SetLabel(picture.name + " " + std::to_string(picture.width) + "x" +
                   std::to_string(picture.height));
}

void BM_DecodeGif(benchmark::State& state) {
    const Picture& picture = Get(state);
    Compare(
        state, picture, [&] { return DecodeGif(picture.bytes) != nullptr; },
        [&] { return SlurpWithGiflib(picture.bytes); }, [] {});
}

bool Succeeds(const std::vector<std::string>& command) {
    return ChildProcess(command, {.output = Stdout::discard, .keepErrors = false}).Wait() == 0;
}

// Second argument 0: both write one file, each replacing the other's dump,
// as a command run again over its output does (on ext4 replacing a file of
// megabytes costs milliseconds of its own); 1: each writes a file that is
// not there yet, the previous one removed untimed.
void BM_ToolGifProcess(benchmark::State& state) {
    const Picture& picture = Get(state);
    const std::string out = picture.path + ".dump";
    const bool fresh = state.range(1) != 0;
    Compare(
        state, picture,
        [&] {
            return Succeeds(ToolCommand({"gif", picture.path, out}));
        },
        [&] {
            return Succeeds({GIFLIB_GIF_DUMP, picture.path, out});
        },
        [&] {
            if (fresh) std::filesystem::remove(out);
        });
    state.SetLabel(picture.name + (fresh ? " to a new file" : " replacing the file"));
}

BENCHMARK(BM_DecodeGif)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolGifProcess)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
