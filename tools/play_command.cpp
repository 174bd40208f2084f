// quarn-tool play: a module played live through the path the intro uses, the
// wave-out driver and its feeder thread, on the SDL host's audio device (the
// host from its plugin, quarn-play.so: see render/play_plugin.h).
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "audio/wave_out_driver.h"
#include "io/whole_file.h"
#include "platform/win32/window.h"
#include "tools/commands.h"
#include "tools/mixer_options.h"
#include "render/play_plugin.h"
#include "render/module_player.h"
#include "tools/tool_common.h"
#include "encode/plugin.h"

namespace {

struct PlayOptions {
    std::string path;
    MixerOptions mix;
    bool loop = false;
};

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

// Single keys from a terminal on stdin, without Enter or echo, for as long
// as the object lives; Ctrl-C still raises SIGINT.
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

    bool QuitPressed() const {
        char key = 0;
        while (active_ && read(STDIN_FILENO, &key, 1) == 1)
            if (key == 'q' || key == 'Q') return true;
        return false;
    }

  private:
    termios saved_{};
    bool active_;
};

// The song's place for the status line, from a sequencer of its own ticked
// along with the clock: the playing one belongs to the feeder thread.
class StatusLine {
  public:
    StatusLine(std::span<const uint8_t> bytes, const PlayOptions& o)
        : follower_(LoadSequencer(bytes, o.path)), shown_(isatty(STDERR_FILENO) != 0) {
        StartSubsong(*follower_, o.mix.subsong);
        // The name comes from the file: no control bytes reach the terminal.
        name_ = PrintableText(follower_->module.name);
    }

    void Show(int64_t ticks) {
        if (!shown_) return;
        for (; ticked_ < ticks; ++ticked_) follower_->Tick();
        std::fprintf(
            stderr, "\rposition %3d  row %2d  %s  %s ", follower_->position, follower_->row,
            FormatDuration(ticks, follower_->module.tickMultiplier).c_str(), name_.c_str());
    }
    void End() const {
        if (shown_) std::fputs("\n", stderr);
    }

  private:
    std::unique_ptr<Sequencer> follower_;
    std::string name_;
    int64_t ticked_ = 0;
    bool shown_;
};

// The SDL host, installed for as long as the object lives.
class LiveHost {
  public:
    LiveHost()
        : close_(Entry<decltype(QuarnCloseSdlHost)>("QuarnCloseSdlHost")),
          samplesPlayed_(Entry<decltype(QuarnSdlSamplesPlayed)>("QuarnSdlSamplesPlayed")),
          host_(Entry<decltype(QuarnOpenSdlHost)>("QuarnOpenSdlHost")()) {
        if (host_ == nullptr) throw QuarnError("no SDL host to play on");
        platform::InstallHost(host_);
    }
    ~LiveHost() {
        platform::InstallHost(nullptr);
        close_(host_);
    }
    LiveHost(const LiveHost&) = delete;
    LiveHost& operator=(const LiveHost&) = delete;

    uint64_t SamplesPlayed() const { return samplesPlayed_(host_); }

  private:
    template <typename F>
    static F* Entry(const char* function) {
        return PluginEntry<F>("quarn-play.so", function, "play");
    }

    decltype(&QuarnCloseSdlHost) close_;
    decltype(&QuarnSdlSamplesPlayed) samplesPlayed_;
    platform::Host* host_;
};

void Play(const PlayOptions& o) {
    const auto bytes = ReadModule(o.path);
    const auto sequencer = LoadSequencer(bytes, o.path);
    StartSubsong(*sequencer, o.mix.subsong);
    const int32_t ticksPerSecond = audioFramesPerSecond * sequencer->module.tickMultiplier;
    std::optional<int64_t> passTicks;
    if (!o.loop) {
        const auto probe = LoadSequencer(bytes, o.path);
        passTicks = PassTicks(*probe, o.mix.subsong);
        if (!passTicks)
            throw QuarnError(o.path + ": the song does not come back within an hour; give --loop");
    }
    StatusLine status(bytes, o);

    const LiveHost host;
    WaveOutDriver driver;
    if (!driver.Open(o.mix.rate, 16, 2, 16, o.mix.gain))
        throw QuarnError("no audio device to play on");
    driver.SetIntParam(InterpolateParam, o.mix.interpolate ? 1 : 0);
    struct sigaction interrupt {};
    interrupt.sa_handler = OnInterrupt;
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGTERM, &interrupt, nullptr);
    const TerminalKeys keys;

    driver.StartFeeder();
    driver.PlayModule(sequencer.get());
    // One pass ends when the device has taken its last sample; the status
    // line follows what the device has played.
    const uint64_t passSamples =
        passTicks ? uint64_t(*passTicks) * uint64_t(o.mix.rate) / uint64_t(ticksPerSecond) : 0;
    while (interrupted == 0 && !keys.QuitPressed()) {
        const uint64_t played = host.SamplesPlayed();
        if (passTicks && played >= passSamples) break;
        const auto ticks = int64_t(played * uint64_t(ticksPerSecond) / uint64_t(o.mix.rate));
        status.Show(passTicks ? std::min(ticks, *passTicks) : ticks);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    status.End();
    driver.Halt();
    driver.StopFeeder();
    driver.Close();
}

}  // namespace

void AddPlayCommand(CLI::App& app) {
    auto* command = app.add_subcommand("play", "Play a module live on the audio device");
    command->footer(
        "Plays through the intro's own wave-out driver and feeder thread, one pass of the\n"
        "song (or --loop until stopped). q or Ctrl-C stops. No audio device: exit 1.");
    auto o = std::make_shared<PlayOptions>();
    command->add_option("MODULE", o->path, "module file")->required();
    command->add_flag("--loop", o->loop, "play on until stopped");
    AddMixerOptions(*command, o->mix);
    command->callback([o] { Play(*o); });
}
