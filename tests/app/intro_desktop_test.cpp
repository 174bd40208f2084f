// The quarn binary on an X server of its own (Xvfb, 640x480x16) with SDL's
// disk audio driver: what reaches the screen and the sound device; and both
// Windows builds on the same kind of server under Wine, with ALSA's default
// device writing to a file, and on a screen where the mode cannot be set.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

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
// prefix) may take a while to get there, so screenshots are polled for at
// most `seconds`.
void ExpectBackgroundShown(const std::string& display, ChildProcess& program, int seconds) {
    const Picture background =
        LoadPicture(std::string(QUARN_SOURCE_DIR) + "/resources/background.gif", 565);
    int wrongPixels = -1;
    std::string error;
    WaitUntil(
        [&] {
            if (!program.Running()) return true;
            const std::vector<uint8_t> shot = Screenshot(display, error);
            wrongPixels = shot.empty() ? -1 : BackgroundMismatches(shot, background);
            return shot.empty() || wrongPixels == 0;
        },
        std::chrono::seconds(seconds), 500ms);
    ASSERT_TRUE(program.Running()) << "the program ended by itself: " << program.ErrorOutput();
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(wrongPixels, 0);
}

// What the device got of the module as rendered: the samples that are the
// next rendered one (in order), and the others that are not silence, which
// it may insert wherever it ran ahead of the queue (before the first
// buffers, or under load).
struct Played {
    size_t matched = 0, wrong = 0;
};

Played Compare(const std::vector<uint8_t>& raw, const std::vector<int16_t>& rendered) {
    std::vector<int16_t> played(raw.size() / 2);
    std::memcpy(played.data(), raw.data(), played.size() * 2);
    Played p;
    for (int16_t sample : played) {
        if (p.matched < rendered.size() && sample == rendered[p.matched]) {
            ++p.matched;
        } else if (sample != 0) {
            ++p.wrong;
        }
    }
    return p;
}

// The bytes of a file still being written; none while it is not there.
std::vector<uint8_t> ReadSoFar(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Until more than a second of the module has reached the device's file (at
// most `limit`), or the program has ended.
void WaitForASecondOfSound(const std::string& file, ChildProcess& program,
                           std::chrono::seconds limit) {
    const std::vector<int16_t> start = RenderModule(50);  // two seconds
    const bool played = WaitUntil(
        [&] { return !program.Running() || Compare(ReadSoFar(file), start).matched > 44100; },
        limit, 100ms);
    ASSERT_TRUE(played) << "less than a second of the module reached the device in time";
}

// The device got the module as rendered, with silence wherever it ran ahead
// of the queue, and more than a second of it.
void ExpectTheModulePlayed(const std::vector<uint8_t>& raw) {
    const Played p = Compare(raw, RenderModule(static_cast<int>(raw.size() / 2 / 1764 + 1)));
    EXPECT_EQ(p.wrong, 0u);
    EXPECT_GT(p.matched, size_t{44100})
        << "not more than a second of the module reached the device";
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
    WaitForASecondOfSound(audioFile, intro, 30s);
    intro.Signal(SIGTERM);
    EXPECT_EQ(intro.WaitFor(10s), 0) << intro.ErrorOutput();
    ExpectTheModulePlayed(ReadFile(audioFile));
    std::remove(audioFile.c_str());
}

// A Wine prefix of its own in a temp folder, with an ALSA configuration
// beside it that makes the default device write raw samples to a file.
// The server is stopped and the folder removed at the end.
class WineSandbox {
  public:
    WineSandbox() {
        std::string pattern = std::filesystem::temp_directory_path() / "quarn-wine-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        std::ofstream(folder_ + "/asoundrc")
            << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" << SoundFile()
            << "\"\n  format \"raw\"\n}\n";
    }
    ~WineSandbox() {
        if (folder_.empty()) return;
        StopServer();
        std::filesystem::remove_all(folder_);
    }
    bool Made() const { return !folder_.empty(); }
    std::string SoundFile() const { return folder_ + "/sound.raw"; }

    // No prompts for add-ons nobody needs here; Wine's own chatter off.
    std::vector<std::string> Environment(const std::string& display) const {
        return {"DISPLAY=" + display, "WINEPREFIX=" + folder_ + "/prefix", "WINEDEBUG=-all",
                "WINEDLLOVERRIDES=mscoree,mshtml=", "ALSA_CONFIG_PATH=" + folder_ + "/asoundrc"};
    }
    // Making the prefix is the slow part of a first start; done once, bounded.
    // A fresh 32-bit prefix now and then fails at once ("could not load
    // kernel32.dll") and comes up when made again from scratch, so one more
    // try is made before the failure counts.
    ProcessResult MakePrefix(const std::string& display) const {
        ProcessResult made = Boot(display);
        if (made.exitCode != 0) {
            StopServer();
            std::filesystem::remove_all(folder_ + "/prefix");
            made = Boot(display);
        }
        return made;
    }
    // The next program starts a fresh server, which reads the screen anew.
    void StopServer() const {
        Run("", {"/usr/bin/timeout", "30", "/usr/bin/wineserver", "-k"});
        Run("", {"/usr/bin/timeout", "30", "/usr/bin/wineserver", "-w"});
    }

  private:
    ProcessResult Boot(const std::string& display) const {
        return Run(display, {"/usr/bin/timeout", "180", "/usr/bin/wine", "wineboot", "-i"});
    }
    ProcessResult Run(const std::string& display, const std::vector<std::string>& command) const {
        std::vector<std::string> line{"/usr/bin/env"};
        for (const std::string& v : Environment(display)) line.push_back(v);
        line.insert(line.end(), command.begin(), command.end());
        return RunProcess(line);
    }

    std::string folder_;
};

ProcessResult Xdotool(const std::string& display, const std::vector<std::string>& arguments) {
    std::vector<std::string> line{"/usr/bin/env", "DISPLAY=" + display, "/usr/bin/timeout", "10",
                                  "/usr/bin/xdotool"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return RunProcess(line);
}

// The id of the first visible window whose name is exactly `name`, polled for at
// most `seconds`; empty when none came.
std::string FindWindow(const std::string& display, const std::string& name, int seconds) {
    std::string id;
    WaitUntil(
        [&] {
            id = Xdotool(display, {"search", "--onlyvisible", "--name", "^" + name + "$"}).output;
            id = id.substr(0, id.find('\n'));
            return !id.empty();
        },
        std::chrono::seconds(seconds), 250ms);
    return id;
}

// The builds of `make windows`, or, with QUARN_WINDOWS_PROGRAMS set, the
// folder the Windows zip unpacked into (the release test).
std::string WindowsBinary(const std::string& architecture) {
    const char* unpacked = std::getenv("QUARN_WINDOWS_PROGRAMS");
    const std::string folder = unpacked != nullptr ? unpacked : QUARN_WINDOWS_BUILD_DIR;
    return folder + "/" + architecture + "/quarn.exe";
}

// A Windows build (make windows) on the real DirectDraw and wave-out of Wine.
class WindowsBuildUnderWine : public testing::TestWithParam<const char*> {};

// On a 640x480x16 screen: the picture, the module on the sound device, and
// Escape ending it through its own shutdown. Then on a screen where 640x480
// cannot be set (a 24-bit 800x600 one): the start-up failure's message box,
// and exit code 0 once it is closed with Return.
TEST_P(WindowsBuildUnderWine, ShowsPlaysEndsAndReportsAFailedStart) {
    const std::string binary = WindowsBinary(GetParam());
    if (access(binary.c_str(), R_OK) != 0) GTEST_SKIP() << binary << " is not built (make windows)";
    if (access("/usr/bin/wine", X_OK) != 0) GTEST_SKIP() << "wine is not installed";
    WineSandbox wine;
    ASSERT_TRUE(wine.Made());
    {
        std::unique_ptr<ChildProcess> server;
        const std::string display = StartServer(server);
        ASSERT_FALSE(display.empty()) << "Xvfb did not come up";
        const ProcessResult prefix = wine.MakePrefix(display);
        ASSERT_EQ(prefix.exitCode, 0) << "wineboot: " << prefix.errorOutput;

        ChildProcess intro({"/usr/bin/wine", binary},
                           {.output = Stdout::discard, .environment = wine.Environment(display)});
        ASSERT_TRUE(intro.Started());
        ExpectBackgroundShown(display, intro, 30);
        WaitForASecondOfSound(wine.SoundFile(), intro, 60s);
        const ProcessResult key = Xdotool(display, {"key", "Escape"});
        ASSERT_EQ(key.exitCode, 0) << key.errorOutput;
        EXPECT_EQ(intro.WaitFor(30s), 0) << intro.ErrorOutput();
        ExpectTheModulePlayed(ReadFile(wine.SoundFile()));
        wine.StopServer();
    }
    std::unique_ptr<ChildProcess> server;
    const std::string display = StartServer(server, "800x600x24");
    ASSERT_FALSE(display.empty()) << "Xvfb did not come up";
    ChildProcess intro({"/usr/bin/wine", binary},
                       {.output = Stdout::discard, .environment = wine.Environment(display)});
    ASSERT_TRUE(intro.Started());
    const std::string box = FindWindow(display, "ERROR", 30);
    ASSERT_FALSE(box.empty()) << "no message box: " << intro.ErrorOutput();
    // The box can be found a moment before it takes the focus (X answers
    // BadMatch then): until the key reaches it.
    ProcessResult key;
    WaitUntil(
        [&] {
            key = Xdotool(display, {"windowfocus", "--sync", box, "key", "Return"});
            return key.exitCode == 0;
        },
        5s, 250ms);
    ASSERT_EQ(key.exitCode, 0) << key.errorOutput;
    EXPECT_EQ(intro.WaitFor(30s), 0) << intro.ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(Desktop, WindowsBuildUnderWine, testing::Values("x86", "x64"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
