#!/usr/bin/env python3
"""The intro's web pages (make web) in real browsers, as people use them.

Two ways in: zorvan1999.html opened from disk (file://; at most 500 KB,
250 KB gzipped), and index.html with quarn.wasm from a static
server on 127.0.0.1. In each
engine (chromium-headless-shell over the DevTools protocol, Firefox ESR
headless over Marionette) the single file is started with a click and
checked in depth: the picture held at one frame and screenshot at several
viewports against `quarn-tool capture`'s frame (exact where the scale is
whole, else against the same sharp scaling done here with ImageMagick;
in Chromium also without WebGL, as a 2D canvas draws them),
a 300 ms stall of the main thread without an underrun, a tap that leaves
the intro running, Ctrl+R left to the browser, the sound against `quarn-tool
render`, a mouse click that ends it and "play again". The served page is
started with ?autostart and no permission to play sound: the sound-off
control must bring the sound without ending the intro, and Escape ends it.
The picture filters (?filter=) are checked in Chromium, and where there is
no WebGL (Chromium without it, Firefox headless) crt's note on the page.
Every wait is bounded; browsers and the server are stopped on any exit.
Exit status: 0 passed, 1 failed, 77 the pages are not built.
"""

import argparse
import base64
import functools
import gzip
import http.server
import json
import os
import queue
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave

WIDTH, HEIGHT = 640, 480
CHROMIUM = "/usr/bin/chromium-headless-shell"
FIREFOX = "/usr/bin/firefox-esr"
PULSEAUDIO = "/usr/bin/pulseaudio"
# Viewports (CSS pixels, device pixel ratio) and where the picture must be
# on each, in device pixels: x, y, width, height.
VIEWPORTS = [
    ((1366, 768, 1), (171, 0, 1024, 768)),
    ((390, 844, 3), (0, 827, 1170, 877)),
    ((1920, 1080, 1), (240, 0, 1440, 1080)),
    ((1280, 960, 1), (0, 0, 1280, 960)),
]
FRAME_SEARCH = 40
# The single file must stay small enough to send and to open at once.
SINGLE_FILE_LIMIT, SINGLE_FILE_GZIP_LIMIT = 500_000, 250_000


class Failure(Exception):
    pass


def wait_until(what, seconds, probe, interval=0.1):
    """Polls `probe` until it returns something true; fails after `seconds`."""
    end = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"gave up after {seconds} s waiting for {what}")
        time.sleep(interval)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def start_server(directory):
    """Serves `directory` on 127.0.0.1 at a port the system picks."""
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def stop_process(process):
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Chromium:
    """chromium-headless-shell with the DevTools protocol on fds 3 and 4:
    JSON messages, each ended by a NUL byte. One page."""

    name = "chromium"

    def __init__(self, profile, autoplay, webgl=True):
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        command = [CHROMIUM, "--remote-debugging-pipe", f"--user-data-dir={profile}",
                   "--hide-scrollbars", "--no-first-run", "--mute-audio",
                   # WebGL on the CPU, as this machine has no GPU, without the
                   # warning that such a fallback will go away
                   "--enable-unsafe-swiftshader" if webgl else "--disable-webgl",
                   "about:blank"]
        if autoplay:
            command.insert(1, "--autoplay-policy=no-user-gesture-required")
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")

        def pipe_fds():
            # Moved out of the way first, in case either already is 3 or 4.
            high_read = os.dup(to_browser_read)
            high_write = os.dup(from_browser_write)
            os.dup2(high_read, 3)
            os.dup2(high_write, 4)

        self._process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, preexec_fn=pipe_fds,
                                         pass_fds=(3, 4))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._next_id = 0
        self._replies = queue.Queue()
        self.console = []
        threading.Thread(target=self._read, daemon=True).start()
        target = self._call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self._session = self._call("Target.attachToTarget",
                                   {"targetId": target, "flatten": True})["sessionId"]
        self.call("Log.enable")

    def _read(self):
        pending = b""
        while True:
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                self._replies.put(None)
                return
            pending += chunk
            while b"\0" in pending:
                message, pending = pending.split(b"\0", 1)
                self._replies.put(json.loads(message))

    def _call(self, method, params=None, session=None, seconds=30):
        self._next_id += 1
        request = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            request["sessionId"] = session
        os.write(self._to_browser, json.dumps(request).encode() + b"\0")
        end = time.monotonic() + seconds
        while True:
            try:
                reply = self._replies.get(timeout=max(end - time.monotonic(), 0.01))
            except queue.Empty:
                raise Failure(f"the browser did not answer {method} within {seconds} s")
            if reply is None:
                raise Failure(f"the browser ended during {method}")
            if reply.get("method") == "Log.entryAdded":
                self.console.append(reply["params"]["entry"]["text"])
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise Failure(f"{method}: {reply['error']}")
                return reply["result"]

    def call(self, method, params=None, seconds=30):
        return self._call(method, params, self._session, seconds)

    def viewport(self, width, height, ratio):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": ratio,
                   "mobile": False})
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def tap(self, x, y):
        self.call("Input.dispatchTouchEvent", {"type": "touchStart",
                                               "touchPoints": [{"x": x, "y": y}]})
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def key(self, key, code, virtual, ctrl=False):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent",
                      {"type": kind, "key": key, "code": code, "modifiers": 2 if ctrl else 0,
                       "windowsVirtualKeyCode": virtual, "nativeVirtualKeyCode": virtual})

    def screenshot(self):
        return base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"})["data"])

    def close(self):
        try:
            self._call("Browser.close", seconds=5)
        except Failure:
            pass
        stop_process(self._process)
        os.close(self._to_browser)


class Firefox:
    """Firefox ESR headless, driven over Marionette (length-prefixed JSON
    on a loopback port the browser picks and writes to the profile). Its
    sound goes to `sound_server` (PulseAudio): without a sound device its
    audio contexts never start."""

    name = "firefox"

    def __init__(self, profile, autoplay, sound_server, ratio=1, framed=False):
        os.makedirs(profile, exist_ok=True)
        prefs = {
            "marionette.port": 0, "browser.shell.checkDefaultBrowser": False,
            "media.autoplay.default": 0 if autoplay else 5,
            "media.autoplay.blocking_policy": 0, "layout.css.devPixelsPerPx": f'"{ratio}"',
            "dom.w3c_touch_events.enabled": 1, "browser.startup.homepage_override.mstone": '"ignore"',
            "datareporting.policy.dataSubmissionEnabled": False, "toolkit.telemetry.reportingpolicy.firstRun": False,
            "security.fileuri.strict_origin_policy": True, "app.update.disabledForTesting": True,
            "browser.aboutwelcome.enabled": False, "media.volume_scale": '"0.0"',

        }
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in prefs.items():
                value = json.dumps(value) if isinstance(value, bool) else value
                f.write(f'user_pref("{name}", {value});\n')
        self.ratio = ratio
        self._frame = None
        self._harness = None
        if framed:
            self._harness = os.path.join(profile, "frame.html")
            with open(self._harness, "w") as f:
                f.write("<!doctype html><style>body { margin: 0; background: #444 } iframe "
                        "{ position: fixed; left: 0; top: 0; border: 0 }</style><iframe>"
                        "</iframe>")
        environment = dict(os.environ, HOME=profile, PULSE_SERVER=sound_server,
                           MOZ_HEADLESS_WIDTH="2400", MOZ_HEADLESS_HEIGHT="2400")
        self._process = subprocess.Popen(
            [FIREFOX, "--headless", "--marionette", "--no-remote", "--profile", profile],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
        port_file = os.path.join(profile, "MarionetteActivePort")
        port = int(wait_until("Firefox's Marionette port", 60, lambda: os.path.exists(port_file)
                              and open(port_file).read().strip()))
        self._socket = socket.create_connection(("127.0.0.1", port), timeout=60)
        self._buffer = b""
        self._receive()
        self._next_id = 0
        self.console = []  # Marionette does not hand the console over
        self._call("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {
            "acceptInsecureCerts": True, "unhandledPromptBehavior": "dismiss"}}})

    def _receive(self):
        while b":" not in self._buffer:
            self._buffer += self._recv()
        length, rest = self._buffer.split(b":", 1)
        while len(rest) < int(length):
            rest += self._recv()
        self._buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def _recv(self):
        chunk = self._socket.recv(1 << 16)
        if not chunk:
            raise Failure("Firefox closed Marionette's connection")
        return chunk

    def _call(self, command, params=None):
        self._next_id += 1
        body = json.dumps([0, self._next_id, command, params or {}]).encode()
        self._socket.sendall(str(len(body)).encode() + b":" + body)
        while True:
            kind, number, error, result = self._receive()
            if number == self._next_id:
                if error:
                    raise Failure(f"{command}: {error.get('error')}: {error.get('message')}")
                return result

    def viewport(self, width, height, ratio):
        if ratio != self.ratio:
            raise Failure(f"this Firefox runs at a device pixel ratio of {self.ratio}")
        if self._harness:
            self._size = (width, height)
            if self._frame:
                self._call("WebDriver:SwitchToParentFrame")
                self._size_frame()
                self._call("WebDriver:SwitchToFrame", {"element": self._frame})
            return
        self._call("WebDriver:SetWindowRect", {"width": width, "height": height})
        for _ in range(3):
            inner = self.evaluate("[innerWidth, innerHeight]")
            if inner == [width, height]:
                return
            rect = self._call("WebDriver:GetWindowRect")
            self._call("WebDriver:SetWindowRect", {"width": rect["width"] + width - inner[0],
                                                   "height": rect["height"] + height - inner[1]})
        raise Failure(f"Firefox's viewport is {inner}, not {width}x{height}")

    def _size_frame(self):
        width, height = self._size
        self.evaluate(f"(Object.assign(document.querySelector('iframe').style, "
                      f"{{ width: '{width}px', height: '{height}px' }}), 1)")

    def navigate(self, url):
        if not self._harness:
            self._call("WebDriver:Navigate", {"url": url})
            return
        # Firefox's windows are at least 500 CSS pixels wide, so narrower
        # viewports are frames of that size at the top left of a page.
        self._call("WebDriver:SwitchToParentFrame")
        self._call("WebDriver:Navigate", {"url": "file://" + self._harness})
        self._call("WebDriver:SetWindowRect", {"width": 1000, "height": 1000})
        self._size_frame()
        self.evaluate(f"(document.querySelector('iframe').src = {json.dumps(url)}, 1)")
        found = self._call("WebDriver:FindElement", {"using": "css selector", "value": "iframe"})
        self._frame = found["value"]
        self._call("WebDriver:SwitchToFrame", {"element": self._frame})

    def evaluate(self, expression):
        return self._call("WebDriver:ExecuteScript",
                          {"script": f"return ({expression});", "args": []}).get("value")

    def _pointer(self, kind, x, y):
        self._call("WebDriver:PerformActions", {"actions": [{
            "type": "pointer", "id": kind, "parameters": {"pointerType": kind},
            "actions": [{"type": "pointerMove", "x": int(x), "y": int(y)},
                        {"type": "pointerDown", "button": 0},
                        {"type": "pointerUp", "button": 0}]}]})
        self._call("WebDriver:ReleaseActions")

    def click(self, x, y):
        self._pointer("mouse", x, y)

    def tap(self, x, y):
        self._pointer("touch", x, y)

    def key(self, key, code, virtual, ctrl=False):
        value = {"Escape": "\ue00c", "Enter": "\ue007"}.get(key, key)
        keys = ([{"type": "keyDown", "value": "\ue009"}] if ctrl else []) + [
            {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}] + (
            [{"type": "keyUp", "value": "\ue009"}] if ctrl else [])
        self._call("WebDriver:PerformActions",
                   {"actions": [{"type": "key", "id": "keyboard", "actions": keys}]})
        self._call("WebDriver:ReleaseActions")

    def screenshot(self):
        png = base64.b64decode(self._call("WebDriver:TakeScreenshot", {"full": False})["value"])
        if not self._frame:
            return png
        width, height = (side * self.ratio for side in self._size)
        return subprocess.run(["convert", "png:-", "-crop", f"{width}x{height}+0+0", "+repage",
                               "png:-"], input=png, capture_output=True, check=True).stdout

    def close(self):
        try:
            self._call("Marionette:Quit")
        except (Failure, OSError):
            pass
        self._socket.close()
        stop_process(self._process)


class SoundServer:
    """A PulseAudio server of the test's own with one null sink, reached
    through a socket in `folder`."""

    def __init__(self, folder):
        self.address = "unix:" + os.path.join(folder, "native")
        environment = dict(os.environ, HOME=folder, PULSE_RUNTIME_PATH=folder)
        self._process = subprocess.Popen(
            [PULSEAUDIO, "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--load=module-null-sink sink_name=quiet",
             f"--load=module-native-protocol-unix auth-anonymous=1 socket={folder}/native"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
        wait_until("the sound server", 30, lambda: os.path.exists(os.path.join(folder, "native"))
                   or self._process.poll() is not None)
        if self._process.poll() is not None:
            raise Failure("the sound server (pulseaudio) did not start")

    def close(self):
        self._process.terminate()
        stop_process(self._process)


# Pictures, through ImageMagick.

def magick(*args):
    return subprocess.run(["convert", *args], check=True, capture_output=True, timeout=120)


def differing_pixels(a, b, fuzz=None):
    """Pixels of a and b (files of one size) that differ, beyond `fuzz` %."""
    command = ["compare", "-metric", "AE"] + (["-fuzz", f"{fuzz}%"] if fuzz else []) + [
        a, b, "null:"]
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if result.returncode == 2:
        raise Failure(f"compare failed: {result.stderr.strip()}")
    return int(float(result.stderr.split()[0]))


def expected_picture(frame, area, viewport, scratch):
    """The screen a viewport must show: `frame` scaled into `area` on
    black. A whole factor is nearest neighbour; a fraction is the sharp
    scaling: nearest neighbour to the whole factor at or above it, then
    bilinear down."""
    x, y, w, h = area
    width, height, ratio = viewport
    factor = -(-w // WIDTH)
    scaled = os.path.join(scratch, "scaled.png")
    steps = ["-filter", "point", "-resize", f"{WIDTH * factor}x{HEIGHT * factor}!"]
    if w != WIDTH * factor:
        steps += ["-interpolate", "bilinear", "-interpolative-resize", f"{w}x{h}!"]
    magick(frame, *steps, scaled)
    out = os.path.join(scratch, "expected.png")
    magick("-size", f"{width * ratio}x{height * ratio}", "xc:black", scaled,
           "-geometry", f"+{x}+{y}", "-composite", "-alpha", "off", out)
    return out, w == WIDTH * factor


def check_screenshot(png, frame, area, viewport, scratch, label):
    shot = os.path.join(scratch, f"{label}.png")
    with open(shot, "wb") as f:
        f.write(png)
    magick(shot, "-alpha", "off", shot)
    size = subprocess.run(["identify", "-format", "%w %h", shot], capture_output=True,
                          text=True, check=True).stdout.split()
    width, height, ratio = viewport
    if [int(size[0]), int(size[1])] != [width * ratio, height * ratio]:
        raise Failure(f"{label}: a {size[0]}x{size[1]} screenshot")
    expected, whole = expected_picture(frame, area, viewport, scratch)
    if whole:
        wrong = differing_pixels(shot, expected)
        if wrong:
            raise Failure(f"{label}: {wrong} pixels differ from the capture frame")
        return "exact"
    wrong = differing_pixels(shot, expected, fuzz=6)
    if wrong > area[2] * area[3] // 200:
        raise Failure(f"{label}: {wrong} pixels differ by more than 6% from the capture "
                      "frame scaled sharply")
    return f"{wrong} pixels off by more than 6%"


def capture_frames(tool, count, scratch):
    folder = os.path.join(scratch, "capture")
    os.makedirs(folder, exist_ok=True)
    subprocess.run([tool, "capture", "--frames", str(count), "--format", "png", "-o",
                    os.path.join(folder, "frame.png")], check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return lambda n: os.path.join(folder, f"frame-{n:06d}.png")


def matching_frame(png, frames, near, scratch):
    """The capture frame a whole-scale screenshot shows: one at or a little
    after the `near`th presented (a pass that presents nothing, such as
    while a page is hidden, moves the capture's clock on too)."""
    shot = os.path.join(scratch, "whole.png")
    with open(shot, "wb") as f:
        f.write(png)
    magick(shot, "-alpha", "off", "-filter", "point", "-resize", f"{WIDTH}x{HEIGHT}!", shot)
    fewest = None
    for n in range(near - 2, near + FRAME_SEARCH):
        if os.path.exists(frames(n)):
            wrong = differing_pixels(shot, frames(n))
            if wrong == 0:
                return frames(n)
            fewest = min(wrong, fewest or wrong)
    raise Failure(f"the held picture is none of the capture frames {near - 2}.."
                  f"{near + FRAME_SEARCH - 1} (at best {fewest} pixels differ)")


# Sound.

def rendered_module(tool, module, blocks, scratch):
    out = os.path.join(scratch, "render.wav")
    subprocess.run([tool, "render", module, "-o", out, "--blocks", str(blocks)], check=True,
                   timeout=120, stderr=subprocess.DEVNULL)
    with wave.open(out) as w:
        frames = w.readframes(w.getnframes())
    return struct.unpack(f"<{len(frames) // 2}h", frames)


def check_sound(page, tool, module, scratch):
    """Every sample handed to the sound is the next rendered one (or silence
    where the queue ran dry); returns how many of the module's came."""
    raw = base64.b64decode(page.evaluate("quarnTest.audio()"))
    played = struct.unpack(f"<{len(raw) // 2}h", raw)
    rendered = rendered_module(tool, module, len(played) // 1764 + 1, scratch)
    matched = wrong = 0
    for sample in played:
        if matched < len(rendered) and sample == rendered[matched]:
            matched += 1
        elif sample != 0:
            wrong += 1
    if wrong != 0:
        raise Failure(f"{wrong} of {len(played)} samples handed to the sound are neither "
                      "the module's next sample nor silence")
    if matched < 44100:
        raise Failure(f"only {matched} samples of the module reached the sound")
    return matched


def running(page, seconds=10):
    """The intro goes on presenting frames."""
    start = page.evaluate("quarnTest.frames()")
    wait_until("more frames", seconds, lambda: page.evaluate("quarnTest.frames()") > start + 10)
    return page.evaluate("document.getElementById('stage').hidden") is False


def open_page(page, url):
    page.navigate(url)
    wait_until(f"{url} to load", 30, lambda: page.evaluate(
        "document.readyState == 'complete' && !!window.quarnTest"))


def text_of(page, element):
    return page.evaluate(f"document.getElementById('{element}')?.textContent")


def visible(page, element):
    return page.evaluate(f"!document.getElementById('{element}').hidden")


def started(page, seconds=30):
    wait_until("the start screen", seconds,
               lambda: text_of(page, "status") == "click, tap or press a key to start")


def start_single_file(page, args, viewport):
    width, height, ratio = viewport
    page.viewport(width, height, ratio)
    url = "file://" + os.path.abspath(os.path.join(args.page, "zorvan1999.html")) + "?record"
    open_page(page, url)
    started(page)
    page.click(width // 2, height // 2)
    wait_until("60 frames", 30, lambda: page.evaluate("quarnTest.frames()") >= 60)


def check_pictures(page, frames, scratch, whole, viewports, report):
    """Holds the picture, finds its capture frame on the `whole` viewport
    (a whole factor, exact) and checks it on each of `viewports`."""
    page.evaluate("quarnTest.holdAfter(quarnTest.frames() + 5)")
    wait_until("the picture held", 30, lambda: page.evaluate("quarnTest.held()"))
    held = page.evaluate("quarnTest.frames()")
    page.viewport(*whole[0])
    frame = matching_frame(wait_for_paint(page), frames, held, scratch)
    for viewport, area in viewports:
        page.viewport(*viewport)
        label = f"{page.name}-{viewport[0]}x{viewport[1]}@{viewport[2]}"
        report.append(f"{label}: " + check_screenshot(wait_for_paint(page), frame, area,
                                                       viewport, scratch, label))
    page.evaluate("quarnTest.release()")


def single_file(page, args, frames, scratch, report, viewports):
    """The single file from disk: pictures, stall, touch, keys, sound, end."""
    viewport = VIEWPORTS[0][0]
    width, height, _ = viewport
    start_single_file(page, args, viewport)
    wait_until("a second of sound", 30, lambda: page.evaluate("quarnTest.samples()") >= 44100)

    page.evaluate("(() => { const end = performance.now() + 300; "
                  "while (performance.now() < end) {} return 1; })()")
    heard = page.evaluate("quarnTest.samples()")
    wait_until("sound after the stall", 30,
               lambda: page.evaluate("quarnTest.samples()") > heard + 22050)
    underruns = page.evaluate("quarnTest.underruns()")
    if underruns != 0:
        raise Failure(f"{underruns} underruns of the sound around a 300 ms stall")
    report.append(f"underruns after a 300 ms stall: {underruns}")

    check_pictures(page, frames, scratch, VIEWPORTS[-1], viewports, report)
    page.viewport(*viewport)

    page.tap(width // 2, height // 2)
    if not visible(page, "bar") or not running(page):
        raise Failure("a tap ended the intro or showed no buttons")
    page.evaluate("(addEventListener('keydown', (e) => window.lastKey = "
                  "{ key: e.key, ctrl: e.ctrlKey, prevented: e.defaultPrevented }), 1)")
    page.key("r", "KeyR", 82, ctrl=True)
    last = page.evaluate("window.lastKey")
    if not last or not last["ctrl"] or last["prevented"] or not running(page):
        raise Failure(f"Ctrl+R was taken from the browser ({last})")

    wait_until("1.5 s of sound", 30, lambda: page.evaluate("quarnTest.samples()") >= 66150)
    report.append(f"samples of the module: {check_sound(page, args.tool, args.module, scratch)}")

    page.click(width // 2, height // 2)
    wait_until("the end page", 15, lambda: visible(page, "ended"))
    page.click(width // 2, height // 2 + 40)
    wait_until("the intro again", 30, lambda: page.evaluate("quarnTest.frames()") >= 30)
    report.append("tap, Ctrl+R, click to end, play again")
    deprecated = [line for line in page.console if "deprecat" in line.lower()]
    if deprecated:
        raise Failure(f"the browser warns: {deprecated[0]}")


TWO_PAINTS = "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(1))))"


def wait_for_paint(page):
    """A screenshot once the worker has drawn the picture at the window's
    size and the page has painted twice since."""
    wait_until("the picture drawn at its size", 10, lambda: page.evaluate("quarnTest.fitted()"))
    page.evaluate(TWO_PAINTS)
    return page.screenshot()


def served_page(page, args, server, scratch, report):
    """The trio from a server, started without a gesture: sound off until
    the control is clicked, which does not end the intro; Escape ends it."""
    width, height, ratio = VIEWPORTS[0][0]
    page.viewport(width, height, ratio)
    base = f"http://127.0.0.1:{server.server_address[1]}"
    open_page(page, base + "/index.html?autostart")
    wait_until("frames", 30, lambda: page.evaluate("quarnTest.frames()") >= 30)
    wait_until("the sound-off control", 10, lambda: visible(page, "sound"))
    box = page.evaluate("(() => { const r = document.getElementById('sound')"
                        ".getBoundingClientRect(); return [r.x + r.width / 2, "
                        "r.y + r.height / 2]; })()")
    page.click(*box)
    wait_until("the sound to start", 10, lambda: not visible(page, "sound"))
    if not running(page):
        raise Failure("the click for sound ended the intro")
    page.key("Escape", "Escape", 27)
    wait_until("the end page", 15, lambda: visible(page, "ended"))

    open_page(page, "file://" + os.path.abspath(os.path.join(args.page, "index.html")))
    wait_until("the explanation", 30, lambda: "zorvan1999.html" in (text_of(page, "status") or ""))
    report.append("served page: autostart, sound control, Escape; index.html from disk explains")


def held_screenshot(page, url, viewport, frame=60):
    """A screenshot of the page at `url`, started at once and held after
    its `frame`th frame (or the next one, if that has passed), and the
    number of frames it presented."""
    page.viewport(*viewport)
    open_page(page, url + "&autostart")
    wait_until("a frame", 30, lambda: page.evaluate("quarnTest.frames()") > 0)
    page.evaluate(f"quarnTest.holdAfter({frame})")
    wait_until("the picture held", 30, lambda: page.evaluate("quarnTest.held()"))
    shot, held = wait_for_paint(page), page.evaluate("quarnTest.frames()")
    page.evaluate("quarnTest.release()")
    return shot, held


def title_row_luminance(png, area, scratch):
    """Luminance of a screenshot by output row, over the part of the area
    that shows the still title (frame rows 0..130, columns 0..380)."""
    x, y, w, h = area
    rows, columns = 130 * h // HEIGHT, 380 * w // WIDTH
    shot = os.path.join(scratch, "rows.png")
    with open(shot, "wb") as f:
        f.write(png)
    raw = magick(shot, "-alpha", "off", "-crop", f"{columns}x{rows}+{x}+{y}", "-depth", "8",
                 "rgb:-").stdout
    stride = columns * 3
    return [(0.2126 * sum(raw[r * stride:(r + 1) * stride:3])
             + 0.7152 * sum(raw[r * stride + 1:(r + 1) * stride:3])
             + 0.0722 * sum(raw[r * stride + 2:(r + 1) * stride:3])) / columns
            for r in range(rows)]


def scanline_contrast(rows, area):
    """How much brighter the output rows through the frame rows' centres
    are than those between two frame rows: about 1 without scanlines."""
    height = area[3] / HEIGHT
    centres = gaps = 0
    line = 1
    while (line + 2) * height < len(rows):
        centres += rows[int((line + 0.5) * height)]
        gaps += rows[int((line + 1) * height)]
        line += 1
    return centres / gaps


def nearest_at_twice(page, url, frames, scratch, report):
    viewport, area = (1280, 960, 1), (0, 0, 1280, 960)
    shot, held = held_screenshot(page, url + "?filter=nearest", viewport)
    frame = matching_frame(shot, frames, held, scratch)
    check_screenshot(shot, frame, area, viewport, scratch, "nearest")
    report.append(f"?filter=nearest at 2x through {page.evaluate('quarnTest.painter()')}: exact")


def filters(page, args, frames, scratch, report):
    """?filter=: nearest at a whole factor is the capture frame blown up;
    crt at 1920x1080 has scanlines with the factor's period at the
    brightness of sharp; a wrong name draws sharp and says so."""
    url = "file://" + os.path.abspath(os.path.join(args.page, "zorvan1999.html"))
    nearest_at_twice(page, url, frames, scratch, report)

    viewport, area = VIEWPORTS[2]
    rows = {}
    for name in ("sharp", "crt"):
        shot, _ = held_screenshot(page, f"{url}?filter={name}", viewport)
        rows[name] = title_row_luminance(shot, area, scratch)
        if text_of(page, "notice"):
            raise Failure(f"?filter={name} says: {text_of(page, 'notice')}")
    contrast = {name: scanline_contrast(r, area) for name, r in rows.items()}
    brightness = sum(rows["crt"]) / sum(rows["sharp"])
    if contrast["sharp"] > 1.05 or contrast["crt"] < 1.25 or abs(brightness - 1) > 0.10:
        raise Failure(f"scanline contrast sharp {contrast['sharp']:.2f}, crt "
                      f"{contrast['crt']:.2f}; crt's brightness {brightness:.2f} of sharp's")
    report.append(f"?filter=crt at 1920x1080: scanline contrast {contrast['crt']:.2f} (sharp "
                  f"{contrast['sharp']:.2f}), brightness {brightness:.3f} of sharp's")

    open_page(page, url + "?filter=soft")
    started(page)
    if not visible(page, "notice") or '"soft"' not in text_of(page, "notice"):
        raise Failure(f"?filter=soft says {text_of(page, 'notice')!r}")
    report.append("?filter=soft: sharp, and the page says so")


def crt_without_webgl(page, args, report):
    """Where there is no WebGL, ?filter=crt draws sharp on a 2D canvas and
    the page says why."""
    page.viewport(*VIEWPORTS[0][0])
    width, height, _ = VIEWPORTS[0][0]
    open_page(page, "file://" + os.path.abspath(os.path.join(args.page, "zorvan1999.html"))
              + "?filter=crt")
    started(page)
    page.click(width // 2, height // 2)
    painter = wait_until("the painter", 30, lambda: page.evaluate("quarnTest.painter()"))
    notice = text_of(page, "notice") or ""
    if painter == "2d" and (not visible(page, "notice") or "WebGL" not in notice):
        raise Failure(f"?filter=crt without WebGL says {notice!r}")
    if painter != "2d" and notice:
        raise Failure(f"?filter=crt through {painter} says {notice!r}")
    report.append(f"?filter=crt through {painter}: {notice or 'no notice'}")


def run_engine(engine, args, server, frames, scratch):
    report = []
    profile = os.path.join(scratch, f"{engine}-profile")

    def session(make, test):
        browser = make()
        try:
            test(browser)
        finally:
            browser.close()

    if engine == "chromium":
        session(lambda: Chromium(profile + "-1", autoplay=True),
                lambda b: single_file(b, args, frames, scratch, report, VIEWPORTS))
        session(lambda: Chromium(profile + "-2", autoplay=False),
                lambda b: served_page(b, args, server, scratch, report))
        session(lambda: Chromium(profile + "-3", autoplay=True),
                lambda b: filters(b, args, frames, scratch, report))
        session(lambda: Chromium(profile + "-4", autoplay=True, webgl=False),
                lambda b: crt_without_webgl(b, args, report))

        # Without WebGL the page draws on a 2D canvas, which the compositor
        # scales: the same pictures.
        def canvas_pictures(b):
            start_single_file(b, args, VIEWPORTS[0][0])
            report.append("without WebGL:")
            check_pictures(b, frames, scratch, VIEWPORTS[-1], VIEWPORTS, report)
            nearest_at_twice(b, "file://" + os.path.abspath(
                os.path.join(args.page, "zorvan1999.html")), frames, scratch, report)
        session(lambda: Chromium(profile + "-5", autoplay=True, webgl=False), canvas_pictures)
        return report
    sound = SoundServer(tempfile.mkdtemp(prefix="pulse-", dir=scratch))
    try:
        flat = [v for v in VIEWPORTS if v[0][2] == 1]
        session(lambda: Firefox(profile + "-1", True, sound.address),
                lambda b: single_file(b, args, frames, scratch, report, flat))
        # Its device pixel ratio is set as it starts: a browser of its own.
        phone = [v for v in VIEWPORTS if v[0][2] == 3]
        whole = ((640, 480, 3), (0, 0, 1920, 1440))

        def pictures(b):
            start_single_file(b, args, phone[0][0])
            wait_until("the sound", 30, lambda: b.evaluate("quarnTest.sound()") == "running")
            check_pictures(b, frames, scratch, whole, phone, report)
        session(lambda: Firefox(profile + "-3", True, sound.address, ratio=3, framed=True),
                pictures)
        session(lambda: Firefox(profile + "-2", False, sound.address),
                lambda b: (served_page(b, args, server, scratch, report),
                           crt_without_webgl(b, args, report)))
    finally:
        sound.close()
    return report


def check_single_file_size(pages):
    with open(os.path.join(pages, "zorvan1999.html"), "rb") as f:
        data = f.read()
    packed = len(gzip.compress(data, 9))
    if len(data) > SINGLE_FILE_LIMIT or packed > SINGLE_FILE_GZIP_LIMIT:
        raise Failure(f"zorvan1999.html is {len(data)} bytes, {packed} gzipped: more than "
                      f"{SINGLE_FILE_LIMIT} or {SINGLE_FILE_GZIP_LIMIT}")
    return f"zorvan1999.html: {len(data)} bytes, {packed} gzipped"


def run(args, scratch):
    print(check_single_file_size(args.page))
    frames = capture_frames(args.tool, 400, scratch)
    server = start_server(args.page)
    try:
        for engine in args.engines.split(","):
            for line in run_engine(engine, args, server, frames, scratch):
                print(f"{engine}: {line}")
    finally:
        server.shutdown()
        server.server_close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="the built pages (build/web)")
    parser.add_argument("--tool", required=True, help="quarn-tool")
    parser.add_argument("--module", required=True, help="the intro's module (song.qmod)")
    parser.add_argument("--engines", default="chromium,firefox")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.page, "zorvan1999.html")):
        print(f"{args.page} holds no built pages (make web)")
        return 77
    for browser in (CHROMIUM, FIREFOX, PULSEAUDIO):
        if not os.access(browser, os.X_OK):
            print(f"{browser} is missing (scripts/install-deps.sh installs it)")
            return 1
    scratch = tempfile.mkdtemp(prefix="quarn-web-")
    try:
        run(args, scratch)
    except (Failure, subprocess.SubprocessError) as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
