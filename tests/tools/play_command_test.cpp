// quarn-tool play on SDL's disk audio driver: what reaches the device is
// what render writes, the keys on a terminal (a pseudo-terminal here) do
// what a module player's do, --watch plays a saved edit on, and without a
// device it says so and fails.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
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
    // The predicate is true for a nonzero sample. If there is none, the search returns end() and
    // the erase empties the vector.
    const auto sound = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s; });
    samples.erase(samples.begin(), sound);
    return samples;
}

TEST(Play, TheDeviceGetsWhatRenderWrites) {
    const std::string module = ShortModule(), rendered = ScratchPath("render.wav"),
                      played = ScratchPath("played.raw");
    ASSERT_EQ(RunTool({"render", module, "-o", rendered}).exitCode, 0);
    // SDL picks its driver and output file from the environment, so both are set before the tool
    // runs. The final 1 replaces values already there.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    const ProcessResult run = RunTool({"play", module});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;

    const std::string bytes = Bytes(played);
    // Halving rounds down, so an odd last byte is left out of both the vector and the copy.
    std::vector<int16_t> device(bytes.size() / 2);
    std::memcpy(device.data(), bytes.data(), device.size() * 2);
    // Both sides are trimmed, so silence ahead of the song, whatever its length, cannot shift the
    // comparison.
    device = WithoutLeadingSilence(device);
    const std::vector<int16_t> pass = WithoutLeadingSilence(ReadWavSamples(rendered));
    // This must stop the test when the device got less, since std::equal reads pass.size() samples
    // from it. Extra samples after the pass are allowed.
    ASSERT_GE(device.size(), pass.size());
    EXPECT_TRUE(std::equal(pass.begin(), pass.end(), device.begin()));
    for (const std::string& path : {module, rendered, played}) std::remove(path.c_str());
}

TEST(Play, NoAudioDeviceFailsWithOneLine) {
    setenv("SDL_AUDIODRIVER", "none-such", 1);
    const ProcessResult run =
        RunTool({"play", std::string(QUARN_SOURCE_DIR) + "/resources/song.qmod"});
    EXPECT_EQ(run.exitCode, 1);
    // One line, with SDL's reason.
    EXPECT_TRUE(run.errorOutput.starts_with("quarn-tool: no audio device to play on ("))
        << run.errorOutput;
    EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1)
        << run.errorOutput;
}

// quarn-tool with a pseudo-terminal for stdin, stdout and stderr, playing
// on SDL's disk audio driver into `device`.
class TerminalPlay {
  public:
    TerminalPlay(const std::vector<std::string>& arguments, const std::string& device)
        : device_(device) {
        std::remove(device.c_str());
        const std::vector<std::string> command = ToolCommand(arguments);
        pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", device.c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~TerminalPlay() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0) close(terminal_);
    }

    void Type(const std::string& keys) const {
        ASSERT_EQ(write(terminal_, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    const std::string& Screen() const { return screen_; }
    // The status line as last drawn.
    std::string Status() const {
        const size_t end = screen_.rfind("\x1b[K");
        if (end == std::string::npos) return "";
        const size_t start = screen_.rfind('\r', end);
        return screen_.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
    }

    // Reads the terminal until `done` holds; false after a minute without.
    bool Until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            pollfd ready{terminal_, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) continue;
            char bytes[4096];
            const ssize_t count = read(terminal_, bytes, sizeof bytes);
            if (count > 0) screen_.append(bytes, size_t(count));
        }
        return true;
    }
    // Until the status line starts with `start` and ends with `end`.
    bool UntilStatus(const std::string& start, const std::string& end = "") {
        return Until([&] {
            const std::string status = Status();
            return status.starts_with(start) && status.ends_with(end);
        });
    }
    // Until the device has taken `samples` more.
    bool UntilPlayed(size_t samples) {
        const size_t goal = DeviceSamples() + samples;
        return Until([&] { return DeviceSamples() >= goal; });
    }
    size_t DeviceSamples() const {
        struct stat s {};
        return stat(device_.c_str(), &s) == 0 ? size_t(s.st_size) / 2 : 0;
    }
    std::vector<int16_t> Device() const {
        const std::string bytes = Bytes(device_);
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    int ExitCode() {
        int status = 0;
        const bool ended = Until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
        exited_ = true;
        // What it wrote last, up to the terminal's end.
        char bytes[4096];
        for (ssize_t count; (count = read(terminal_, bytes, sizeof bytes)) > 0;)
            screen_.append(bytes, size_t(count));
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    std::string device_;
    int terminal_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string screen_;
};

bool AllZero(std::span<const int16_t> samples) {
    return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

// Where `part` first stands in `whole`, or npos.
size_t Find(const std::vector<int16_t>& whole, std::span<const int16_t> part) {
    const auto at = std::search(whole.begin(), whole.end(), part.begin(), part.end());
    return at == whole.end() ? std::string::npos : size_t(at - whole.begin());
}

// Callbacks of SDL's disk driver take 1024 samples: after a few of them a
// key has been heard.
constexpr size_t heard = 4 * 1024;

TEST(Play, KeysPauseSeekChangeTheGainAndQuit) {
    const std::string song = std::string(QUARN_SOURCE_DIR) + "/resources/song.qmod";
    const std::string start = ScratchPath("position1.wav");
    ASSERT_EQ(RunTool({"render", song, "--position", "1", "--blocks", "50", "-o", start}).exitCode,
              0);
    TerminalPlay play({"play", song}, ScratchPath("keys.raw"));
    ASSERT_TRUE(play.UntilStatus("position 0/28  row ", "/1:47.52  +0 dB  Quarn")) << play.Status();
    play.Type("\x1b[C");  // →
    // Rows of 6 ticks: by row 9 the device has taken more than a second of it.
    ASSERT_TRUE(play.Until([&] {
        int row = 0;
        return std::sscanf(play.Status().c_str(), "position 1/28  row %d", &row) == 1 && row >= 9;
    })) << play.Status();
    // The song from the start of position 1, as render plays it from there.
    const std::vector<int16_t> fromPosition = WithoutLeadingSilence(ReadWavSamples(start));
    ASSERT_GT(fromPosition.size(), 8192u);
    EXPECT_NE(Find(play.Device(), std::span(fromPosition).first(8192)), std::string::npos);

    play.Type(" ");
    ASSERT_TRUE(play.UntilStatus("position 1/28", "  paused  Quarn")) << play.Status();
    ASSERT_TRUE(play.UntilPlayed(2 * heard));
    const std::vector<int16_t> paused = play.Device();
    EXPECT_TRUE(AllZero(std::span(paused).last(heard)));
    play.Type(" \x1b[A\x1b[A\x1b[B\x1b[A");  // resume, ↑ ↑ ↓ ↑
    ASSERT_TRUE(play.UntilStatus("position 1/28  row ", "  +2 dB  Quarn")) << play.Status();
    play.Type("\x1b[D\x1b[D");  // ← ←: back to the first position, no further
    ASSERT_TRUE(play.UntilStatus("position 0/28  row ")) << play.Status();
    play.Type("q");
    EXPECT_EQ(play.ExitCode(), 0);
}

// -q: the same playing, no status line.
TEST(Play, QuietDrawsNoStatusLine) {
    TerminalPlay play({"play", std::string(QUARN_SOURCE_DIR) + "/resources/song.qmod", "-q"},
                      ScratchPath("quiet.raw"));
    ASSERT_TRUE(play.UntilPlayed(2 * heard));
    play.Type("q");
    EXPECT_EQ(play.ExitCode(), 0);
    EXPECT_EQ(play.Status(), "");
    EXPECT_EQ(play.Screen().find("position"), std::string::npos) << play.Screen();
}

// The song as play --watch sees it saved: written beside and renamed into
// place, as editors do.
void Save(const std::string& path, const std::string& text) {
    std::ofstream(path + ".new") << text;
    std::rename((path + ".new").c_str(), path.c_str());
}

TEST(Play, WatchPlaysASavedEditOnAndKeepsTheSongThroughAnError) {
    const std::string original = Bytes(std::string(QUARN_SOURCE_DIR) + "/resources/song.txt");
    const std::string path = ScratchPath("watched.txt");
    Save(path, original);
    TerminalPlay play({"play", path, "--watch", "--loop"}, ScratchPath("watch.raw"));
    ASSERT_TRUE(play.UntilStatus("position 0/28  row ", "  Quarn")) << play.Status();

    // A misspelt field: the old song plays on, the error stands in the status line.
    const size_t songLine = original.find("\nsong ");
    const auto line = std::count(original.begin(), original.begin() + songLine + 1, '\n') + 1;
    std::string broken = original;
    broken.insert(songLine + 1, "snog \"x\"\n");
    Save(path, broken);
    ASSERT_TRUE(
        play.UntilStatus("position ", "Quarn  " + path + ":" + std::to_string(line) +
                                          ":1: 'snog' is not a header field; did you mean 'song'?"))
        << play.Status();
    ASSERT_TRUE(play.UntilPlayed(2 * heard));
    EXPECT_FALSE(AllZero(std::span<const int16_t>(play.Device()).last(heard)));

    // Every instrument at volume 0, under a new name: silence from the next row on.
    std::string silent;
    std::istringstream lines(original);
    for (std::string text; std::getline(lines, text);)
        silent += (text.starts_with("  volume ") ? "  volume 0" : text) + "\n";
    silent.replace(silent.find("song \"Quarn\""), 12, "song \"Muted\"");
    Save(path, silent);
    ASSERT_TRUE(play.UntilStatus("position ", "  Muted")) << play.Status();
    ASSERT_TRUE(play.UntilPlayed(2 * heard));
    EXPECT_TRUE(AllZero(std::span<const int16_t>(play.Device()).last(heard)));
    play.Type("\x03");  // Ctrl-C
    EXPECT_EQ(play.ExitCode(), 130);
}

}  // namespace
