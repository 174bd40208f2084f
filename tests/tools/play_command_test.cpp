// quarn-tool play on SDL's disk audio driver: what reaches the device is
// what render writes, and without a device it says so and fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "intro_run.h"

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tool.h"

namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The intro's song cut to its first position: one pass is 3.84 s.
std::string ShortModule() {
    std::istringstream song(Bytes(std::string(QUARN_SOURCE_DIR) + "/resources/song.txt"));
    std::string text, line;
    bool positions = false;
    while (std::getline(song, line)) {
        if (line == "positions")
            positions = true;
        else if (positions && line.empty())
            positions = false;
        if (positions && line.starts_with("  ") && !line.starts_with("  00")) continue;
        text += line + "\n";
    }
    const std::string source = ScratchPath("short.txt"), module = ScratchPath("short.qmod");
    std::ofstream(source) << text;
    const ProcessResult run = RunTool({"compile", source, "-o", module});
    std::remove(source.c_str());
    if (run.exitCode != 0) throw std::runtime_error("compile failed: " + run.errorOutput);
    return module;
}

std::vector<int16_t> WithoutLeadingSilence(std::vector<int16_t> samples) {
    const auto sound = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s; });
    samples.erase(samples.begin(), sound);
    return samples;
}

TEST(Play, TheDeviceGetsWhatRenderWrites) {
    const std::string module = ShortModule(), rendered = ScratchPath("render.wav"),
                      played = ScratchPath("played.raw");
    ASSERT_EQ(RunTool({"render", module, "-o", rendered}).exitCode, 0);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    const ProcessResult run = RunTool({"play", module});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;

    const std::string bytes = Bytes(played);
    std::vector<int16_t> device(bytes.size() / 2);
    std::memcpy(device.data(), bytes.data(), device.size() * 2);
    device = WithoutLeadingSilence(device);
    const std::vector<int16_t> pass = WithoutLeadingSilence(ReadWavSamples(rendered));
    ASSERT_GE(device.size(), pass.size());
    EXPECT_TRUE(std::equal(pass.begin(), pass.end(), device.begin()));
    for (const std::string& path : {module, rendered, played}) std::remove(path.c_str());
}

TEST(Play, NoAudioDeviceFailsWithOneLine) {
    setenv("SDL_AUDIODRIVER", "none-such", 1);
    const ProcessResult run =
        RunTool({"play", std::string(QUARN_SOURCE_DIR) + "/resources/song.qmod"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errorOutput.find("quarn-tool: no audio device to play on\n"), std::string::npos)
        << run.errorOutput;
}

}  // namespace
