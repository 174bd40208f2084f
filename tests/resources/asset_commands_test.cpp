// quarn-tool build-assets and preview from the command line: what they
// write, and their exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "art/whole_file.h"

namespace {

namespace fs = std::filesystem;

const std::string source = QUARN_SOURCE_DIR;

// Gives each test a scratch directory that exists only while it runs; the tool is started as a
// separate process, so exit codes and stderr are the real ones.
class AssetCommands : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(work); }
    void TearDown() override { fs::remove_all(work); }

    // The shell splits the arguments, so a path with a space in it would become two. Standard
    // output is dropped, and stderr goes to a file that each run overwrites, so Stderr() must be
    // read before the next Run().
    int Run(const std::string& arguments) {
        const std::string command = std::string(QUARN_TOOL) + " " + arguments + " >/dev/null 2>" +
                                    (work / "stderr").string();
        const int status = std::system(command.c_str());
        // system() returns a wait status, not the exit code; -1 stands for a shell that could not
        // be started or was ended by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stderr() {
        const std::vector<uint8_t> bytes = ReadWholeFile((work / "stderr").string());
        return std::string(bytes.begin(), bytes.end());
    }

    // The process id keeps test processes running at once apart. Tests in one process share the
    // path, so TearDown has to empty it between them.
    const fs::path work =
        fs::temp_directory_path() / ("quarn_asset_commands_" + std::to_string(getpid()));
};

}  // namespace

TEST_F(AssetCommands, BuildAssetsWritesTheCommittedFiles) {
    ASSERT_EQ(Run("build-assets --art " + source + "/resources/art " + work.string()), 0)
        << Stderr();
    // A mismatch prints the file's name, not its bytes.
    for (const char* name : {"background.gif", "sprite.gif", "font.tga", "texture.tga", "icon.ico"})
        EXPECT_TRUE(ReadWholeFile((work / name).string()) ==
                    ReadWholeFile(source + "/resources/" + name))
            << name;
}

TEST_F(AssetCommands, PreviewWritesAPng) {
    const std::string still = (work / "still.png").string();
    ASSERT_EQ(
        Run("preview --resources " + source + "/resources --page 4 --pixel-format 555 -o " + still),
        0)
        << Stderr();
    const std::vector<uint8_t> png = ReadWholeFile(still);
    ASSERT_GT(png.size(), 8u);
    // A PNG's first byte is 0x89; the letters follow at 1 to 3.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

TEST_F(AssetCommands, FailuresAreOneLineAndUsageIsTwo) {
    struct Case {
        std::string arguments;
        int status;
        std::string message;  // part of the one stderr line, for failures
    } cases[] = {
        {"build-assets --art " + work.string() + "/none " + work.string(), 1, "cannot open"},
        {"build-assets --art " + source + "/resources/art " + work.string() + "/none", 1,
         "cannot create"},
        {"preview --resources " + source + "/resources --page 5 -o " + work.string() + "/x.png", 1,
         "page must be 1..4"},
        {"preview --resources " + work.string() + " -o " + work.string() + "/x.png", 1,
         "cannot open"},
        {"preview --pixel-format 444 -o " + work.string() + "/x.png", 2, ""},
        {"build-assets", 2, ""},
        {"preview", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Run(c.arguments), c.status);
        // Usage errors are held to their exit code alone.
        if (c.status != 1) continue;
        const std::string error = Stderr();
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The first newline must be the last character: "abc\n" has it at 3, which is 4 - 1.
        EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
    }
}
