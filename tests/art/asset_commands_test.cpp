// quarn-tool build-assets and preview from the command line: what they
// write, and their exit codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

const std::string source = QUARN_SOURCE_DIR;

// Gives each test a scratch directory and removes it afterwards. The process id keeps test
// processes running at the same time apart; tests within one process share the path, so the
// removal is what gives the next one a clean start.
class AssetCommands : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(work); }
    void TearDown() override { fs::remove_all(work); }

    const fs::path work =
        fs::temp_directory_path() / ("quarn_asset_commands_" + std::to_string(getpid()));
};

}  // namespace

TEST_F(AssetCommands, BuildAssetsWritesTheCommittedFiles) {
    const ProcessResult run = RunTool({"build-assets", "--art", source + "/resources/art", work});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    // Compares inside EXPECT_TRUE so that a mismatch prints the file name instead of two whole
    // files.
    for (const char* name : {"background.gif", "sprite.gif", "font.tga", "texture.tga", "icon.ico"})
        EXPECT_TRUE(ReadFile(work / name) == ReadResource(name)) << name;
}

TEST_F(AssetCommands, PreviewWritesAPng) {
    const std::string still = (work / "still.png").string();
    const ProcessResult run = RunTool({"preview", "--resources", source + "/resources", "--page",
                                       "4", "--pixel-format", "555", "-o", still});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::vector<uint8_t> png = ReadFile(still);
    ASSERT_GT(png.size(), 8u);
    // Byte 0 of the PNG signature is not a letter; bytes 1 to 3 spell the name.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

TEST_F(AssetCommands, FailuresAreOneLineAndUsageIsTwo) {
    // Status 1 is work that failed, such as a missing source or an empty resource directory;
    // status 2 is a wrong command line, such as page 5 or no output given.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;  // part of the one stderr line, for failures
    } cases[] = {
        {{"build-assets", "--art", work / "none", work}, 1, "cannot open"},
        {{"build-assets", "--art", source + "/resources/art", work / "none"}, 1, "cannot create"},
        {{"preview", "--resources", source + "/resources", "--page", "5", "-o", work / "x.png"},
         2,
         ""},
        {{"preview", "--resources", work, "-o", work / "x.png"}, 1, "cannot open"},
        {{"preview", "--pixel-format", "444", "-o", work / "x.png"}, 2, ""},
        {{"build-assets"}, 2, ""},
        {{"preview"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
        const ProcessResult run = RunTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.status);
        if (c.status != 1) continue;
        const std::string& error = run.errorOutput;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The first newline being the last character means exactly one finished line. Empty output
        // would pass this too, as both sides are then npos, but the message check above fails on
        // it.
        EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
    }
}
