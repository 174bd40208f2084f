// quarn-tool gif: the dump layout and the exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gif_test_encoder.h"

namespace gif_test {
namespace {

namespace fs = std::filesystem;

const fs::path work = fs::temp_directory_path() / ("quarn_gif_command_" + std::to_string(getpid()));

int RunTool(const std::string& arguments) {
    const std::string command =
        std::string(QUARN_TOOL) + " gif " + arguments + " 2>" + (work / "stderr").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class GifCommand : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(work); }
    void TearDown() override { fs::remove_all(work); }
};

TEST_F(GifCommand, WritesSizePaletteAndIndices) {
    ImageSpec image{.width = 3, .height = 2, .minCodeSize = 2};
    image.pixels = {0, 1, 2, 3, 2, 1};
    const std::vector<uint8_t> table = MakeTable(2);
    Write(work / "in.gif", GifWriter().Header(3, 2, table).Image(image).Trailer().bytes());
    ASSERT_EQ(RunTool((work / "in.gif").string() + " " + (work / "out.bin").string()), 0);

    std::vector<uint8_t> expected{3, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0};
    expected.insert(expected.end(), table.begin(), table.end());
    expected.resize(12 + 768, 0);
    expected.insert(expected.end(), image.pixels.begin(), image.pixels.end());
    EXPECT_EQ(Slurp(work / "out.bin"), expected);
}

TEST_F(GifCommand, FailuresAndUsage) {
    Write(work / "bad.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'});
    EXPECT_EQ(RunTool((work / "bad.gif").string() + " " + (work / "out.bin").string()), 1);
    const std::vector<uint8_t> message = Slurp(work / "stderr");
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(work / "out.bin"));
    EXPECT_EQ(RunTool((work / "missing.gif").string() + " " + (work / "out.bin").string()), 1);
    EXPECT_EQ(RunTool((work / "bad.gif").string()), 2);
    EXPECT_EQ(RunTool("--help"), 0);
}

}  // namespace
}  // namespace gif_test
