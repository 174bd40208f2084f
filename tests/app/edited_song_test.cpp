// The intro with a song of another size than the one it ships with, as the
// README's steps make one: the program must play it as render does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <span>
#include <vector>

#include "app/resource_ids.h"
#include "intro_run.h"
#include "music/authoring/module_file.h"
#include "music/module.h"
#include "platform/headless/headless_host.h"
#include "platform/win32/resources.h"
#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

// The program's one resource here; the pictures and the font are missing,
// which the intro survives with a beep.
std::vector<uint8_t> song;

// The shipped song edited to play its positions twice over, so it is larger
// than the shipped module and a fixed length would cut it.
std::vector<uint8_t> LargerSong() {
    ModuleFile edited = Parse(ReadFile(std::string(QUARN_SOURCE_DIR) + "/resources/song.qmod"));
    const auto positions = edited.positions;
    edited.positions.insert(edited.positions.end(), positions.begin(), positions.end());
    return Serialize(edited);
}

TEST(EditedSong, PlaysInTheIntroAsRenderPlaysIt) {
    song = LargerSong();
    Module cut;
    ASSERT_NE(DecodeModule(std::span(song).first(2983), cut), ModuleLimit::None)
        << "the song must be one its first 2983 bytes do not hold";

    std::vector<int16_t> played;
    platform::HeadlessConfig config;
    config.script.push_back({300, WM_KEYDOWN, VK_ESCAPE});
    config.onAudio = [&](std::span<const int16_t> samples, uint32_t) {
        played.insert(played.end(), samples.begin(), samples.end());
    };
    EXPECT_EQ(platform::RunHeadless(config).exitCode, 0);

    const std::string module = ScratchPath("song.qmod"), rendered = ScratchPath("song.wav");
    std::ofstream(module, std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()),
               static_cast<std::streamsize>(song.size()));
    const int blockSamples = 1764;
    ASSERT_EQ(played.size() % blockSamples, 0u);
    ASSERT_GE(played.size(), size_t{300 * 44100 / 60});
    const ProcessResult render = RunTool({"render", module, "-o", rendered, "--blocks",
                                          std::to_string(played.size() / blockSamples)});
    ASSERT_EQ(render.exitCode, 0) << render.errorOutput;
    EXPECT_TRUE(played == ReadWavSamples(rendered));
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](int16_t s) { return s != 0; }));
    std::remove(module.c_str());
    std::remove(rendered.c_str());
}

}  // namespace

std::span<const platform::EmbeddedResource> platform::ProgramResources() {
    static platform::EmbeddedResource table[1];
    table[0] = {RT_RCDATA, songResource, song.data(), song.data() + song.size()};
    return table;
}
