// The quarn binary on an X server of its own (no window manager, so a
// window stays where the program puts it), with screenshots and keys, for
// the tests of the desktop program's options, filters and keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "intro_run.h"
#include "tests/support/process.h"

struct Area {
    int x, y, w, h;
};

struct Screen {
    int width, height;
    std::string Spec() const;
};

// A screenshot: 8-bit RGB, width × height.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// A 5-6-5 pixel widened to 8 bits a channel by repeating its high bits.
struct Rgb {
    int r, g, b;
};
Rgb Widened(uint16_t pixel);

// background.gif as the program shows it.
const Picture& Background();

// The frame's pixels that stay as the background shows them, whatever the
// frame: outside the warp window and the text area.
bool Still(int x, int y);

// Background pixels whose whole neighbourhood has their colour, so that
// nearest and filtered scaling must both show it, away from the warp window
// and the text, which move.
bool Steady(const Picture& background, int x, int y);

// How far a screenshot is from the background drawn at `area` on black:
// pixels outside the area that are not black, plus steady pixels inside
// that are off by more than the rounding of a filter. -1: wrong size.
int Mismatches(const Shot& shot, Area area, const Picture& background);

// The intro on a server of its own; stopped with Escape by the test.
class DesktopRun {
  public:
    DesktopRun(Screen screen, std::vector<std::string> arguments,
               std::vector<std::string> environment);

    bool Started() const { return intro_ != nullptr && intro_->Started(); }
    ChildProcess& Intro() { return *intro_; }

    // Polls screenshots until the picture is at `area`, for at most 20 s (a
    // loaded machine starts slowly).
    void ExpectPictureAt(Area area);

    // Polls screenshots until `matches` holds for one, for at most 20 s;
    // returns the last.
    Shot ShotWhen(const std::function<bool(const Shot&)>& matches);

    Shot TakeShot();
    void Key(const std::string& key);
    // The key sent to the program's window itself, wherever the focus is.
    void KeyToWindow(const std::string& key);
    // Gives the focus to the root window, away from the program's.
    void FocusAway();

    void ExpectEscapeEnds();

    static std::string Name();

  private:
    ProcessResult Xdotool(const std::vector<std::string>& arguments);

    Screen screen_;
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
    std::unique_ptr<ChildProcess> intro_;
};

// Skips the test without an X server to start.
#define QUARN_NEEDS_XVFB()                      \
    ASSERT_EQ(access("/usr/bin/Xvfb", X_OK), 0) \
        << "Xvfb is missing (scripts/install-deps.sh test installs it)"
