// quarn-tool gif: the dump layout and the exit codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/gif_test_encoder.h"
#include "tests/support/tool.h"

namespace gif_test {
namespace {

namespace fs = std::filesystem;

// Runs the tool as a separate process on small GIFs written to a scratch folder, then compares its
// exit code, error output and output file with what is expected. The fixture creates the folder
// before each test and deletes it afterwards, so no output file survives into the next test. The
// process id in the name keeps test processes running at the same time apart.
const fs::path work = fs::temp_directory_path() / ("quarn_gif_command_" + std::to_string(getpid()));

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
    const ProcessResult run = RunTool({"gif", work / "in.gif", work / "out.bin"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;

    // Width 3, height 2 and palette count 4, each as four bytes with the lowest first.
    std::vector<uint8_t> expected{3, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0};
    expected.insert(expected.end(), table.begin(), table.end());
    // The palette always takes 768 bytes: the table's 12 are followed by zeros, so the indices
    // start at byte 780.
    expected.resize(12 + 768, 0);
    expected.insert(expected.end(), image.pixels.begin(), image.pixels.end());
    EXPECT_EQ(ReadFile(work / "out.bin"), expected);
}

TEST_F(GifCommand, FailuresAndUsage) {
    // A 1 by 1 screen without a colour table, then the trailer at once, so there is no image to
    // dump.
    Write(work / "bad.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'});
    const ProcessResult bad = RunTool({"gif", work / "bad.gif", work / "out.bin"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(std::count(bad.errorOutput.begin(), bad.errorOutput.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(work / "out.bin"));
    EXPECT_EQ(RunTool({"gif", work / "missing.gif", work / "out.bin"}).exitCode, 1);
    // A missing output argument is a usage error, told apart from a failed decode by exit code 2.
    EXPECT_EQ(RunTool({"gif", work / "bad.gif"}).exitCode, 2);
    EXPECT_EQ(RunTool({"gif", "--help"}).exitCode, 0);
}

}  // namespace
}  // namespace gif_test
