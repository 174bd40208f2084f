// The quarn binary on an X server of its own (Xvfb, 640x480x16) with SDL's
// disk audio driver: what reaches the screen and the sound device; and both
// Windows builds on the same kind of server under Wine, with ALSA's default
// device writing to a file, and on a screen where the mode cannot be set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include "intro_run.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A child process that is killed if the test leaves it running.
class Child {
  public:
    // stdout goes nowhere, stderr to errorFile; fdForDisplay becomes fd 3.
    Child(const std::vector<std::string>& command, const std::vector<std::string>& environment,
          const std::string& errorFile, int fdForDisplay = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (fdForDisplay >= 0) posix_spawn_file_actions_adddup2(&actions, fdForDisplay, 3);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv, envp;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The given variables replace inherited ones of the same name.
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view inherited(*e);
            const auto sameName = [&](const std::string& v) {
                return inherited.substr(0, inherited.find('=') + 1) == v.substr(0, v.find('=') + 1);
            };
            if (std::none_of(environment.begin(), environment.end(), sameName)) envp.push_back(*e);
        }
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    // Exit code once it has ended within the time given, else -1.
    int WaitFor(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    bool Running() {
        int status = 0;
        return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
    }
    void Signal(int signal) const { kill(pid_, signal); }

  private:
    pid_t pid_ = -1;
};

// Xvfb picks a free display itself (-displayfd) and reports it when ready.
std::string StartServer(std::unique_ptr<Child>& server, const std::string& screen = "640x480x16") {
    int fds[2];
    if (pipe(fds) != 0) return {};
    server = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen,
                                 "-nolisten", "tcp"},
        std::vector<std::string>{}, "/dev/null", fds[1]);
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? std::string{} : ":" + number;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixels of a 640x480 RGB screenshot, reduced to 5-6-5, that differ from the
// background outside the warp window and the text area.
int BackgroundMismatches(const std::vector<uint8_t>& rgb, const Picture& background) {
    if (rgb.size() != size_t{screenWidth * screenHeight * 3}) return -1;
    int wrong = 0;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const bool warp = x >= 391 && x < 635 && y >= 3 && y < 244;
            const bool text = x >= 20 && x < 340 && y >= 140 && y < 460;
            if (warp || text) continue;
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
void ExpectBackgroundShown(const std::string& display, Child& program, const std::string& errorFile,
                           int seconds) {
    const std::string shotFile = ScratchPath("screen.rgb");
    const Picture background =
        LoadPicture(std::string(QUARN_SOURCE_DIR) + "/resources/background.gif", 565);
    int wrongPixels = -1;
    for (int attempt = 0; attempt < seconds && wrongPixels != 0; ++attempt) {
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(program.Running()) << "the program ended by itself: " << ReadText(errorFile);
        const RunResult shot =
            RunCommand({"/usr/bin/timeout", "20", "/usr/bin/import", "-display", display, "-window",
                        "root", "-depth", "8", "rgb:" + shotFile});
        ASSERT_EQ(shot.exitCode, 0) << shot.errorOutput;
        wrongPixels = BackgroundMismatches(ReadBytes(shotFile), background);
    }
    EXPECT_EQ(wrongPixels, 0);
    std::remove(shotFile.c_str());
}

// The device got the module as rendered, with silence wherever it ran ahead
// of the queue (before the first buffers, or under load): every sample
// played is the next rendered one or inserted silence.
void ExpectTheModulePlayed(const std::vector<uint8_t>& raw) {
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
}

TEST(Desktop, ShowsTheBackgroundAndPlaysTheModule) {
    ASSERT_EQ(access("/usr/bin/Xvfb", X_OK), 0)
        << "Xvfb is missing (scripts/install-deps.sh installs it)";
    std::unique_ptr<Child> server;
    const std::string display = StartServer(server);
    ASSERT_FALSE(display.empty()) << "Xvfb did not come up";

    const std::string audioFile = ScratchPath("disk-audio.raw");
    const std::string errorFile = ScratchPath("stderr");
    // Leaks are not looked for here: the X and D-Bus client libraries keep
    // allocations to the end; the program's own are checked headless.
    Child intro({QUARN_BINARY},
                {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
                 "SDL_DISKAUDIOFILE=" + audioFile, "ASAN_OPTIONS=detect_leaks=0"},
                errorFile);
    ASSERT_TRUE(intro.Started());

    ExpectBackgroundShown(display, intro, errorFile, 20);
    std::this_thread::sleep_for(2s);  // more than a second of sound
    intro.Signal(SIGTERM);
    EXPECT_EQ(intro.WaitFor(10s), 0) << ReadText(errorFile);

    ExpectTheModulePlayed(ReadBytes(audioFile));
    for (const std::string& file : {audioFile, errorFile}) std::remove(file.c_str());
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
    std::string ErrorFile() const { return folder_ + "/stderr"; }

    // No prompts for add-ons nobody needs here; Wine's own chatter off.
    std::vector<std::string> Environment(const std::string& display) const {
        return {"DISPLAY=" + display, "WINEPREFIX=" + folder_ + "/prefix", "WINEDEBUG=-all",
                "WINEDLLOVERRIDES=mscoree,mshtml=", "ALSA_CONFIG_PATH=" + folder_ + "/asoundrc"};
    }
    // Making the prefix is the slow part of a first start; done once, bounded.
    RunResult MakePrefix(const std::string& display) const {
        return Run(display, {"/usr/bin/timeout", "180", "/usr/bin/wine", "wineboot", "-i"});
    }
    // The next program starts a fresh server, which reads the screen anew.
    void StopServer() const {
        Run("", {"/usr/bin/timeout", "30", "/usr/bin/wineserver", "-k"});
        Run("", {"/usr/bin/timeout", "30", "/usr/bin/wineserver", "-w"});
    }

  private:
    RunResult Run(const std::string& display, const std::vector<std::string>& command) const {
        std::vector<std::string> line{"/usr/bin/env"};
        for (const std::string& v : Environment(display)) line.push_back(v);
        line.insert(line.end(), command.begin(), command.end());
        return RunCommand(line);
    }

    std::string folder_;
};

RunResult Xdotool(const std::string& display, const std::vector<std::string>& arguments) {
    std::vector<std::string> line{"/usr/bin/env", "DISPLAY=" + display, "/usr/bin/timeout", "10",
                                  "/usr/bin/xdotool"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return RunCommand(line);
}

// The id of the first window whose name is exactly `name`, polled for at
// most `seconds`; empty when none came.
std::string FindWindow(const std::string& display, const std::string& name, int seconds) {
    const std::string idFile = ScratchPath("window-id");
    std::string id;
    for (int attempt = 0; attempt < seconds * 4 && id.empty(); ++attempt) {
        std::this_thread::sleep_for(250ms);
        RunCommand({"/bin/sh", "-c",
                    "DISPLAY=" + display +
                        " /usr/bin/timeout 10 /usr/bin/xdotool search --name '^" + name + "$' > " +
                        idFile});
        id = ReadText(idFile);
        id = id.substr(0, id.find('\n'));
    }
    std::remove(idFile.c_str());
    return id;
}

std::string WindowsBinary(const std::string& architecture) {
    return std::string(QUARN_WINDOWS_BUILD_DIR) + "/" + architecture + "/quarn.exe";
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
        std::unique_ptr<Child> server;
        const std::string display = StartServer(server);
        ASSERT_FALSE(display.empty()) << "Xvfb did not come up";
        const RunResult prefix = wine.MakePrefix(display);
        ASSERT_EQ(prefix.exitCode, 0) << "wineboot: " << prefix.errorOutput;

        Child intro({"/usr/bin/wine", binary}, wine.Environment(display), wine.ErrorFile());
        ASSERT_TRUE(intro.Started());
        ExpectBackgroundShown(display, intro, wine.ErrorFile(), 30);
        std::this_thread::sleep_for(2s);  // more than a second of sound
        const RunResult key = Xdotool(display, {"key", "Escape"});
        ASSERT_EQ(key.exitCode, 0) << key.errorOutput;
        EXPECT_EQ(intro.WaitFor(30s), 0) << ReadText(wine.ErrorFile());
        ExpectTheModulePlayed(ReadBytes(wine.SoundFile()));
        wine.StopServer();
    }
    std::unique_ptr<Child> server;
    const std::string display = StartServer(server, "800x600x24");
    ASSERT_FALSE(display.empty()) << "Xvfb did not come up";
    Child intro({"/usr/bin/wine", binary}, wine.Environment(display), wine.ErrorFile());
    ASSERT_TRUE(intro.Started());
    const std::string box = FindWindow(display, "ERROR", 30);
    ASSERT_FALSE(box.empty()) << "no message box: " << ReadText(wine.ErrorFile());
    const RunResult key = Xdotool(display, {"windowfocus", "--sync", box, "key", "Return"});
    ASSERT_EQ(key.exitCode, 0) << key.errorOutput;
    EXPECT_EQ(intro.WaitFor(30s), 0) << ReadText(wine.ErrorFile());
}

INSTANTIATE_TEST_SUITE_P(Desktop, WindowsBuildUnderWine, testing::Values("x86", "x64"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
