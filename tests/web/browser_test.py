#!/usr/bin/env python3
"""The intro's web page (make web) in a real browser.

A static server on 127.0.0.1 serves build/web/; chromium-headless-shell,
driven over its DevTools protocol (through a pipe), loads the page, clicks,
waits for frames, and compares a screenshot with the background outside the
warp window and the text area; the samples the page handed to Web Audio must
be the module as `quarn-tool render` renders it (silence allowed where the
device ran ahead of the queue); Escape must bring up the ended page.
Every wait is bounded; the browser and the server are stopped on any exit.
Exit status: 0 passed, 1 failed, 77 the page is not built.
"""

import argparse
import base64
import functools
import http.server
import json
import os
import queue
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave
import zlib

WIDTH, HEIGHT = 640, 480
BROWSER = "/usr/bin/chromium-headless-shell"


class Failure(Exception):
    pass


def wait_until(what, seconds, probe, interval=0.2):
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


class Browser:
    """chromium-headless-shell with the DevTools protocol on fds 3 and 4:
    JSON messages, each ended by a NUL byte."""

    def __init__(self, profile):
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        command = [BROWSER, "--remote-debugging-pipe", f"--user-data-dir={profile}",
                   f"--window-size={WIDTH},{HEIGHT}", "--hide-scrollbars",
                   "--autoplay-policy=no-user-gesture-required", "--no-first-run",
                   "--mute-audio", "about:blank"]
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
        threading.Thread(target=self._read, daemon=True).start()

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

    def call(self, method, params=None, session=None, seconds=30):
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
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise Failure(f"{method}: {reply['error']}")
                return reply["result"]

    def close(self):
        try:
            self.call("Browser.close", seconds=5)
        except Failure:
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._to_browser)


class Page:
    def __init__(self, browser):
        self._browser = browser
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self._session = browser.call("Target.attachToTarget",
                                     {"targetId": target, "flatten": True})["sessionId"]
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False})

    def call(self, method, params=None, seconds=30):
        return self._browser.call(method, params, self._session, seconds)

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

    def press_escape(self):
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent",
                      {"type": kind, "key": "Escape", "code": "Escape",
                       "windowsVirtualKeyCode": 27, "nativeVirtualKeyCode": 27})

    def screenshot_rgb(self):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        return decode_png(base64.b64decode(data))


def decode_png(data):
    """(width, height, RGB bytes) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("the screenshot is not a PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise Failure(f"screenshot PNG of a kind not read here (depth {depth}, colour {colour})")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    rgb = bytearray()
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                nearest = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + nearest) & 0xFF
        previous = row
        if channels == 3:
            rgb += row
        else:
            for x in range(width):
                rgb += row[x * 4:x * 4 + 3]
    return width, height, bytes(rgb)


def background_565(tool, gif, scratch):
    """The background picture as 5-6-5 pixels, decoded by `quarn-tool gif`."""
    out = os.path.join(scratch, "background.raw")
    subprocess.run([tool, "gif", gif, out], check=True, timeout=60)
    with open(out, "rb") as f:
        data = f.read()
    width, height, _ = struct.unpack("<III", data[:12])
    palette = data[12:12 + 768]
    indices = data[12 + 768:]
    packed = [(palette[i * 3] >> 3) << 11 | (palette[i * 3 + 1] >> 2) << 5 | palette[i * 3 + 2] >> 3
              for i in range(256)]
    if (width, height) != (WIDTH, HEIGHT):
        raise Failure(f"the background is {width}x{height}")
    return [packed[i] for i in indices]


def background_mismatches(shot, background):
    width, height, rgb = shot
    if (width, height) != (WIDTH, HEIGHT):
        return f"a {width}x{height} screenshot"
    wrong = 0
    for y in range(HEIGHT):
        for x in range(WIDTH):
            warp = 391 <= x < 635 and 3 <= y < 244
            text = 20 <= x < 340 and 140 <= y < 460
            if warp or text:
                continue
            at = (y * WIDTH + x) * 3
            shown = (rgb[at] >> 3) << 11 | (rgb[at + 1] >> 2) << 5 | rgb[at + 2] >> 3
            wrong += shown != background[y * WIDTH + x]
    return wrong


def rendered_module(tool, module, blocks, scratch):
    out = os.path.join(scratch, "render.wav")
    subprocess.run([tool, "render", module, "-o", out, "--blocks", str(blocks)], check=True,
                   timeout=120, stderr=subprocess.DEVNULL)
    with wave.open(out) as w:
        frames = w.readframes(w.getnframes())
    return struct.unpack(f"<{len(frames) // 2}h", frames)


def compare_sound(played, rendered):
    """Every sample played is the next rendered one or inserted silence."""
    matched = wrong = 0
    for sample in played:
        if matched < len(rendered) and sample == rendered[matched]:
            matched += 1
        elif sample != 0:
            wrong += 1
    return matched, wrong


def run(args, scratch):
    server = start_server(args.page)
    browser = Browser(os.path.join(scratch, "profile"))
    try:
        page = Page(browser)
        url = f"http://127.0.0.1:{server.server_address[1]}/index.html?record"
        page.call("Page.navigate", {"url": url})
        wait_until("the page to offer the start", 30, lambda: page.evaluate(
            "document.getElementById('status')?.textContent == 'click to start'"))
        page.click(10, 10)
        wait_until("60 frames", 30, lambda: page.evaluate("quarnTest.frames()") >= 60)

        background = background_565(args.tool, args.background, scratch)
        wait_until("the screenshot to show the background", 10, lambda: background_mismatches(
            page.screenshot_rgb(), background) == 0, interval=0.5)

        wait_until("1.5 s of sound handed to Web Audio", 30,
                   lambda: page.evaluate("quarnTest.samples()") >= 66150)
        raw = base64.b64decode(page.evaluate("quarnTest.audio()"))
        played = struct.unpack(f"<{len(raw) // 2}h", raw)
        rendered = rendered_module(args.tool, args.module, len(played) // 1764 + 1, scratch)
        matched, wrong = compare_sound(played, rendered)
        if wrong != 0:
            raise Failure(f"{wrong} of {len(played)} samples handed to Web Audio are neither "
                          "the module's next sample nor silence")
        if matched < 44100:
            raise Failure(f"only {matched} samples of the module reached Web Audio")

        page.press_escape()
        wait_until("the ended page", 15, lambda: page.evaluate(
            "document.getElementById('ended')?.textContent == 'the intro has ended'"))
        print(f"frames {page.evaluate('quarnTest.frames()')}, samples {len(played)} "
              f"({matched} of the module)")
    finally:
        browser.close()
        server.shutdown()
        server.server_close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="the built page (build/web)")
    parser.add_argument("--tool", required=True, help="quarn-tool")
    parser.add_argument("--module", required=True, help="the intro's module (song.qmod)")
    parser.add_argument("--background", required=True, help="background.gif")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.page, "quarn.wasm")):
        print(f"{args.page} holds no built page (make web)")
        return 77
    if not os.access(BROWSER, os.X_OK):
        print(f"{BROWSER} is missing (scripts/install-deps.sh installs it)")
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
