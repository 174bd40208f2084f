// quarn-tool play: a module played live through the path the intro uses, the
// wave-out driver and its feeder thread, on the audio device of quarn-play.so
// (render/live_audio.h), with a module player's keys on a terminal and, for a
// composer, the song compiled again whenever its file is saved (--watch).
#include <CLI/CLI.hpp>

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer.h"
#include "audio/wave_out_driver.h"
#include "capture/interruption.h"
#include "platform/win32/wave_out_device.h"
#include "render/live_audio.h"
#include "render/module_player.h"
#include "tools/commands.h"
#include "tools/mixer_options.h"
#include "tools/tool_common.h"

namespace {

struct PlayOptions {
    std::string path;
    MixerOptions mix;
    bool loop = false;
    bool watch = false;
    bool quiet = false;
};

enum class Key { none, pause, previous, next, louder, softer, quit };

// Single keys from a terminal on stdin, without Enter or echo, for as long
// as the object lives; Ctrl-C still raises SIGINT. Nothing is read when
// stdin is not a terminal.
class TerminalKeys {
  public:
    TerminalKeys() : active_(isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_) return;
        termios keys = saved_;
        keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        keys.c_cc[VMIN] = 0;
        keys.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    ~TerminalKeys() {
        if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    // The keys typed since the last call. An arrow comes as Escape, '['
    // (or 'O') and a letter; an Escape alone is the key itself.
    std::vector<Key> Read() const {
        std::vector<Key> keys;
        char bytes[64];
        const ssize_t count = active_ ? ReadBytes(bytes, sizeof bytes) : 0;
        for (ssize_t i = 0; i < count; ++i) {
            const bool arrow =
                bytes[i] == '\x1b' && i + 2 < count && (bytes[i + 1] == '[' || bytes[i + 1] == 'O');
            if (arrow) {
                keys.push_back(Arrow(bytes[i + 2]));
                i += 2;
            } else {
                keys.push_back(Plain(bytes[i]));
            }
        }
        return keys;
    }

  private:
    // What is there to read; when that ends within an arrow's bytes (a slow
    // line can split them), the rest too, if it comes within 50 ms.
    static ssize_t ReadBytes(char* bytes, size_t size) {
        ssize_t count = read(STDIN_FILENO, bytes, size);
        const auto split = [&] {
            return (count >= 1 && bytes[count - 1] == '\x1b') ||
                   (count >= 2 && bytes[count - 2] == '\x1b' && bytes[count - 1] == '[');
        };
        pollfd more{STDIN_FILENO, POLLIN, 0};
        while (count > 0 && size_t(count) < size && split() && poll(&more, 1, 50) == 1) {
            const ssize_t rest = read(STDIN_FILENO, bytes + count, size - size_t(count));
            if (rest <= 0) break;
            count += rest;
        }
        return count;
    }

    static Key Arrow(char letter) {
        switch (letter) {
        case 'A':
            return Key::louder;
        case 'B':
            return Key::softer;
        case 'C':
            return Key::next;
        case 'D':
            return Key::previous;
        default:
            return Key::none;
        }
    }
    static Key Plain(char key) {
        if (key == ' ') return Key::pause;
        if (key == 'q' || key == 'Q' || key == '\x1b') return Key::quit;
        return Key::none;
    }

    termios saved_{};
    bool active_;
};

// What play knows of a song before it plays it: the module, its name made
// printable, the length of a pass and where in it each position first
// starts.
struct Song {
    std::vector<uint8_t> bytes;
    std::string name;
    int positions = 0;
    int trackLength = 1;
    int32_t tickMultiplier = 1;
    std::optional<int64_t> passTicks;
    std::vector<std::optional<int64_t>> positionStarts;
};

Song Study(std::vector<uint8_t> bytes, const PlayOptions& o) {
    const auto probe = LoadSequencer(bytes, o.path);
    StartSubsong(*probe, o.mix.subsong);
    Song song;
    song.name = PrintableText(probe->module.name);
    song.positions = probe->module.positionCount;
    song.trackLength = probe->module.trackLength;
    song.tickMultiplier = probe->module.tickMultiplier;
    song.positionStarts.resize(static_cast<size_t>(song.positions));
    const int64_t limit = PassWatch::TickLimit(*probe);
    PassWatch watch(*probe);
    song.positionStarts[size_t(probe->position)] = 0;
    for (int64_t tick = 1; tick <= limit && !song.passTicks; ++tick) {
        probe->Tick();
        if (watch.Ended(*probe)) song.passTicks = tick;
        auto& start = song.positionStarts[size_t(probe->position)];
        if (probe->row == 0 && !start) start = tick;
    }
    song.bytes = std::move(bytes);
    return song;
}

// A sequencer started at `position` and `row` (from the song's start when
// no position is given), as the feeder and the follower both start it.
std::unique_ptr<Sequencer> Started(const Song& song, const PlayOptions& o, int position, int row) {
    auto sequencer = LoadSequencer(song.bytes, o.path);
    MixerOptions from = o.mix;
    from.position = position;
    StartPlaying(*sequencer, from);
    sequencer->row = row;
    return sequencer;
}

// The gain steps ↑ and ↓ take: 1 dB.
constexpr double decibelStep = 1.0;

// The driver on the audio device and the song it plays. The sequencer it
// plays belongs to the feeder thread; a follower started the same way is
// ticked along with what the device has played, for the status line and
// the end of a pass.
class Player {
  public:
    Player(const PlayOptions& o, Song song) : o_(o), song_(std::move(song)) {
        if (!driver_.Open(o.mix.rate, 16, 2, 16, o.mix.gain)) throw QuarnError(OpenFailure());
        driver_.SetIntParam(InterpolateParam, o.mix.interpolate ? 1 : 0);
        const int start = o.mix.position >= 0 ? o.mix.position : -1;
        Restart(std::move(song_), start, 0, start >= 0);
    }
    ~Player() {
        driver_.Halt();
        driver_.StopFeeder();
        driver_.Close();
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Follows the device; false once a pass has been played (never with --loop).
    bool Follow() {
        const uint64_t played = audio_.SamplesPlayed() - base_;
        const auto ticks = int64_t(played * uint64_t(TicksPerSecond()) / uint64_t(o_.mix.rate));
        for (; ticked_ < ticks; ++ticked_) {
            follower_->Tick();
            if (!watch_->Ended(*follower_)) continue;
            if (!o_.loop) return false;
            NextPass();
        }
        return true;
    }

    void Press(Key key) {
        switch (key) {
        case Key::pause:
            paused_ = !paused_;
            paused_ ? driver_.PauseOutput() : driver_.ResumeOutput();
            break;
        case Key::previous:
        case Key::next: {
            const int step = key == Key::next ? 1 : -1;
            const int position = std::clamp(follower_->position + step, 0, song_.positions - 1);
            Restart(std::move(song_), position, 0, true);
            break;
        }
        case Key::louder:
        case Key::softer:
            ChangeGain(key == Key::louder ? decibelStep : -decibelStep);
            break;
        default:
            break;
        }
    }

    // Plays `song` on from the next row of where the device is.
    void Replace(Song song) {
        int position = follower_->position, row = follower_->row + 1;
        if (row >= song_.trackLength) {
            row = 0;
            position = position + 1 < song.positions ? position + 1 : 0;
        }
        if (position >= song.positions) position = 0, row = 0;
        if (row >= song.trackLength) row = 0;
        Restart(std::move(song), position, row, true);
    }

    std::string Played() const { return Time(origin_ + ticked_); }

    std::string Status() const {
        std::string line = "position " + std::to_string(follower_->position) + "/" +
                           std::to_string(song_.positions) + "  row " +
                           std::to_string(follower_->row) + "  " + Time(origin_ + ticked_);
        if (song_.passTicks) line += "/" + Time(*song_.passTicks);
        char gain[32];
        std::snprintf(gain, sizeof gain, "  %+.0f dB", decibels_);
        line += gain;
        if (const uint64_t clipped = audio_.FullScaleSamples())
            line += "  clipped " + std::to_string(clipped);
        if (paused_) line += "  paused";
        return line + "  " + song_.name;
    }

  private:
    int32_t TicksPerSecond() const { return audioFramesPerSecond * song_.tickMultiplier; }
    std::string Time(int64_t ticks) const { return FormatDuration(ticks, song_.tickMultiplier); }

    std::string OpenFailure() const {
        const std::string& reason = audio_.OpenFailure();
        if (reason.empty())
            return "the wave-out device cannot be opened at " + std::to_string(o_.mix.rate) + " Hz";
        return "no audio device to play on (" + reason + ")";
    }

    // Starts the feeder afresh on `song` at `position` and `row` (position
    // -1: where the sub-song starts): what was queued is dropped and the
    // channels start from silence, as in a render from that position.
    void Restart(Song song, int position, int row, bool fromPosition) {
        driver_.StopFeeder();
        driver_.Halt();
        std::fill_n(driver_.readPositions, 4, 0);
        song_ = std::move(song);
        playing_ = Started(song_, o_, position, row);
        follower_ = Started(song_, o_, position, row);
        watch_ = std::make_unique<PassWatch>(*follower_, fromPosition);
        if (position >= 0 && row == 0 && song_.positionStarts[size_t(position)])
            origin_ = *song_.positionStarts[size_t(position)];
        else
            origin_ += ticked_;
        ticked_ = 0;
        base_ = audio_.SamplesPlayed();
        driver_.PlayModule(playing_.get());
        if (paused_) driver_.PauseOutput();
        driver_.StartFeeder();
    }

    // Looping, the song has come back: the time is that of the place it came
    // back to, and another pass begins.
    void NextPass() {
        watch_ = std::make_unique<PassWatch>(*follower_, true);
        const auto& start = song_.positionStarts[size_t(follower_->position)];
        if (follower_->row == 0 && start) origin_ = *start - ticked_ - 1;
    }

    void ChangeGain(double decibels) {
        const double gain = o_.mix.gain * std::pow(10.0, (decibels_ + decibels) / 20.0);
        if (std::abs(gain) > gainLimit) return;
        decibels_ += decibels;
        driver_.StopFeeder();
        driver_.SetFloatParam(GainParam, static_cast<float>(gain));
        driver_.StartFeeder();
    }

    const PlayOptions& o_;
    Song song_;
    LiveAudio audio_;
    WaveOutDriver driver_;
    std::unique_ptr<Sequencer> playing_, follower_;
    std::unique_ptr<PassWatch> watch_;
    int64_t origin_ = 0;  // the pass's tick at which the follower started
    int64_t ticked_ = 0;
    uint64_t base_ = 0;  // samples played when the feeder last started
    bool paused_ = false;
    double decibels_ = 0;
};

// The song's file as last seen, for --watch: compiled again once it has
// changed (a save, or an editor's rename into place).
class SongWatch {
  public:
    explicit SongWatch(const std::string& path) : path_(path), stamp_(Stamp()) {}

    // The song once the file has changed and compiles; the notation error
    // (FILE:LINE:COLUMN: ...) stays in Error() until a later save compiles.
    std::optional<std::vector<uint8_t>> Changed() {
        const auto stamp = Stamp();
        if (stamp == stamp_) return std::nullopt;
        stamp_ = stamp;
        try {
            auto bytes = ReadModule(path_);
            error_.clear();
            return bytes;
        } catch (const QuarnError& e) {
            error_ = PrintableText(e.what());
            return std::nullopt;
        }
    }
    const std::string& Error() const { return error_; }

  private:
    struct FileStamp {
        int64_t seconds = 0, nanoseconds = 0, size = -1;
        ino_t inode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    FileStamp Stamp() const {
        struct stat s {};
        if (stat(path_.c_str(), &s) != 0) return {};
        return {s.st_mtim.tv_sec, s.st_mtim.tv_nsec, s.st_size, s.st_ino};
    }

    std::string path_;
    FileStamp stamp_;
    std::string error_;
};

// Plays until the pass ends, q or a signal; the time played, for the
// message of an interrupted run.
std::string PlayUntilStopped(const PlayOptions& o, Song song, std::optional<SongWatch>& watch) {
    Player player(o, std::move(song));
    const TerminalKeys keys;
    const bool shown = !o.quiet && isatty(STDERR_FILENO) != 0;
    bool quit = false;
    while (!quit && Interruption() == 0 && player.Follow()) {
        for (const Key key : keys.Read()) {
            quit = quit || key == Key::quit;
            player.Press(key);
        }
        if (watch) {
            if (auto bytes = watch->Changed()) player.Replace(Study(std::move(*bytes), o));
        }
        if (shown) {
            std::string line = player.Status();
            if (watch && !watch->Error().empty()) line += "  " + watch->Error();
            std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    if (shown) std::fputs("\n", stderr);
    return player.Played();
}

void Play(const PlayOptions& o) {
    if (o.watch && o.path == "-") throw CLI::ValidationError("--watch", "needs a file, not stdin");
    Song song = Study(ReadModule(o.path), o);
    if (!o.loop && !song.passTicks)
        throw QuarnError(o.path + ": the song does not come back within an hour; give --loop");
    std::optional<SongWatch> watch;
    if (o.watch) watch.emplace(o.path);

    WatchForInterruption();
    const std::string played = PlayUntilStopped(o, std::move(song), watch);
    if (Interruption() != 0) ExitInterrupted(played);
}

}  // namespace

void AddPlayCommand(CLI::App& app) {
    auto* command = app.add_subcommand("play", "Play a module live on the audio device");
    command->footer(
        "Plays through the intro's own wave-out driver and feeder thread, one pass of the\n"
        "song (or --loop until stopped). MODULE may be song notation: it is compiled first.\n"
        "Keys on a terminal: space pauses and resumes, left and right go to the previous\n"
        "and next position, up and down change the gain by 1 dB, q or Escape stops.\n"
        "Exit 0 at the end or on q, 1 when the device cannot play; Ctrl-C, SIGTERM or\n"
        "SIGHUP stop it with exit 130, 143 or 129.");
    auto o = std::make_shared<PlayOptions>();
    command->add_option("MODULE", o->path, "module file or song notation")->required();
    command->add_flag("--loop", o->loop, "play on until stopped");
    command->add_flag("--watch", o->watch,
                      "compile the file again whenever it is saved and play on with it");
    command->add_flag("-q,--quiet", o->quiet, "no status line");
    AddMixerOptions(*command, o->mix, int(platform::minDeviceRate), int(platform::maxDeviceRate));
    command->callback([o] { Play(*o); });
}
