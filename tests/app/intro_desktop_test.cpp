// The quarn binary on an X server of its own (Xvfb, 640x480x16) with SDL's
// disk audio driver: what reaches the screen and the sound device; and the
// Windows build on the same kind of server under Wine.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "intro_run.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/x_server.h"

namespace {

using namespace std::chrono_literals;

// Pixels of a 640x480 RGB screenshot, reduced to 5-6-5, that differ from the
// background outside the warp window and the text area.
int BackgroundMismatches(const std::vector<uint8_t>& rgb, const Picture& background) {
    if (rgb.size() != size_t{screenWidth * screenHeight * 3}) return -1;
    int wrong = 0;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            if (warpWindow.Contains(x, y) || textArea.Contains(x, y)) continue;
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * screenWidth + x) * 3];
            const uint16_t shown =
                static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
            wrong += shown != background.At(x, y);
        }
    }
    return wrong;
}

// Outside the warp window and the text area the screen must become the
// background once the program is up; a loaded machine (or Wine making its
// prefix) may take a while to get there, so screenshots are polled once a
// second for at most `seconds`.
void ExpectBackgroundShown(const std::string& display, ChildProcess& program, int seconds) {
    const Picture background =
        LoadPicture(std::string(QUARN_SOURCE_DIR) + "/resources/background.gif", 565);
    int wrongPixels = -1;
    for (int attempt = 0; attempt < seconds && wrongPixels != 0; ++attempt) {
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(program.Running()) << "the program ended by itself: " << program.ErrorOutput();
        std::string error;
        const std::vector<uint8_t> shot = Screenshot(display, error);
        ASSERT_FALSE(shot.empty()) << error;
        wrongPixels = BackgroundMismatches(shot, background);
    }
    EXPECT_EQ(wrongPixels, 0);
}

TEST(Desktop, ShowsTheBackgroundAndPlaysTheModule) {
    ASSERT_EQ(access("/usr/bin/Xvfb", X_OK), 0)
        << "Xvfb is missing (scripts/install-deps.sh installs it)";
    std::unique_ptr<ChildProcess> server;
    const std::string display = StartServer(server);
    ASSERT_FALSE(display.empty()) << "Xvfb did not come up";

    const std::string audioFile = ScratchPath("disk-audio.raw");
    // Leaks are not looked for here: the X and D-Bus client libraries keep
    // allocations to the end; the program's own are checked headless.
    ChildProcess intro(
        {QUARN_BINARY},
        {.output = Stdout::discard,
         .environment = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
                         "SDL_DISKAUDIOFILE=" + audioFile, "ASAN_OPTIONS=detect_leaks=0"}});
    ASSERT_TRUE(intro.Started());

    ExpectBackgroundShown(display, intro, 20);
    std::this_thread::sleep_for(2s);  // more than a second of sound
    intro.Signal(SIGTERM);
    EXPECT_EQ(intro.WaitFor(10s), 0) << intro.ErrorOutput();

    // The device got the module as rendered, with silence wherever it ran
    // ahead of the queue (before the first buffers, or under load): every
    // sample played is the next rendered one or inserted silence.
    const std::vector<uint8_t> raw = ReadFile(audioFile);
    std::vector<int16_t> played(raw.size() / 2);
    std::memcpy(played.data(), raw.data(), played.size() * 2);
    const std::vector<int16_t> rendered = RenderModule(static_cast<int>(played.size() / 1764 + 1));
    size_t matched = 0, wrongSamples = 0;
    for (int16_t sample : played) {
        if (matched < rendered.size() && sample == rendered[matched]) {
            ++matched;
        } else if (sample != 0) {
            ++wrongSamples;
        }
    }
    EXPECT_EQ(wrongSamples, 0u);
    EXPECT_GE(matched, size_t{44100}) << "less than a second of the module reached the device";
    std::remove(audioFile.c_str());
}

// The Windows build (make windows) on the real DirectDraw of Wine, on the
// same kind of X server; Escape must end it through its own shutdown.
TEST(Desktop, TheWindowsBuildRunsUnderWine) {
    if (access(QUARN_WINDOWS_BINARY, R_OK) != 0)
        GTEST_SKIP() << QUARN_WINDOWS_BINARY << " is not built (make windows)";
    if (access("/usr/lib/wine/wine64", X_OK) != 0) GTEST_SKIP() << "wine64 is not installed";
    std::unique_ptr<ChildProcess> server;
    const std::string display = StartServer(server);
    ASSERT_FALSE(display.empty()) << "Xvfb did not come up";

    const std::string prefix = ScratchPath("wine-prefix-" + std::to_string(getpid()));
    // No prompts for add-ons nobody needs here; Wine's own chatter off.
    const std::vector<std::string> environment{"DISPLAY=" + display, "WINEPREFIX=" + prefix,
                                               "WINEDEBUG=-all",
                                               "WINEDLLOVERRIDES=mscoree,mshtml="};
    ChildProcess intro({"/usr/lib/wine/wine64", QUARN_WINDOWS_BINARY},
                       {.output = Stdout::discard, .environment = environment});
    ASSERT_TRUE(intro.Started());
    ExpectBackgroundShown(display, intro, 90);

    const ProcessResult key =
        RunProcess({"/usr/bin/xdotool", "key", "Escape"}, {"DISPLAY=" + display});
    ASSERT_EQ(key.exitCode, 0) << key.errorOutput;
    EXPECT_EQ(intro.WaitFor(30s), 0) << intro.ErrorOutput();
    RunProcess({"/usr/lib/wine/wineserver", "-k"}, {"WINEPREFIX=" + prefix});
    std::filesystem::remove_all(prefix);
}

}  // namespace
